/*
 * Shows a report one page at a time in its own window, with commands to zoom, print, save and
 * change the page setup. Relayout breaks the report into pages for the current paper and hands the
 * result to TReportPageView, which paints the chosen page. SetZoom and GoToPage change FZoom or
 * FPage, pass both to the view again and refresh the status bar and buttons. The saved zoom is
 * applied on the first show, after the window's state has been restored.
 */
#include "nw/widgets/ReportPreview.h"

#include "nw/widgets/ReportPrinter.h"
#include "platform/MessageBox.h"
#include "platform/widgets/FormStateKeeper.h"

#include <QtCore/QPointer>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <algorithm>

namespace nw {

namespace {

// Holds the window created last. The QPointer turns null when that window is destroyed, even if an
// older preview is still open.
QPointer<TfrmNetScapePreview> &LastPreview()
{
    static QPointer<TfrmNetScapePreview> last;
    return last;
}

QIcon Icon(const char *Name, QStyle::StandardPixmap Fallback)
{
    return QIcon::fromTheme(QString::fromLatin1(Name),
                            QApplication::style()->standardIcon(Fallback));
}

// These strings are only marked for translation here; tr() translates them when the dialog is
// built, so the context named must stay that of the class whose tr() is used.
const char *const PdfFilter = QT_TRANSLATE_NOOP("nw::TfrmNetScapePreview", "PDF files (*.pdf)");
const char *const TextFilter = QT_TRANSLATE_NOOP("nw::TfrmNetScapePreview", "Text files (*.txt)");
const char *const CsvFilter = QT_TRANSLATE_NOOP("nw::TfrmNetScapePreview", "CSV files (*.csv)");

// Returns an empty string when the user cancels, and then leaves Format as it was.
QString AskFileByDialog(QWidget *Parent, TReportFileFormat &Format)
{
    QFileDialog dialog(Parent, TfrmNetScapePreview::tr("Save report"));
    dialog.setObjectName(QStringLiteral("SaveReportDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    const QStringList filters = {TfrmNetScapePreview::tr(PdfFilter),
                                 TfrmNetScapePreview::tr(TextFilter),
                                 TfrmNetScapePreview::tr(CsvFilter)};
    dialog.setNameFilters(filters);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    // The position in filters picks both the format and the extension, so the three lists must
    // keep the same order. A filter that is not found gives -1, which falls to PDF in both places.
    const qsizetype filter = filters.indexOf(dialog.selectedNameFilter());
    Format = filter == 1   ? TReportFileFormat::Text
             : filter == 2 ? TReportFileFormat::Csv
                           : TReportFileFormat::Pdf;
    static const char *const Extensions[] = {".pdf", ".txt", ".csv"};
    return WithDefaultExtension(dialog.selectedFiles().constFirst(),
                                QString::fromLatin1(Extensions[std::max<qsizetype>(0, filter)]));
}

} // namespace

// One page of the report on white paper, drawn at the window's zoom.
class TReportPageView : public QWidget
{
public:
    explicit TReportPageView(QWidget *Parent) : QWidget(Parent)
    {
        setObjectName(QStringLiteral("QRPreview1"));
        // Qt does not clear the background of an opaque widget, so paintEvent has to cover the
        // whole area it is asked for; its first fill does that.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    // Layout is borrowed, not owned: it must stay alive until the next Show passes another one.
    void Show(const TReportLayout *Layout, int Page, int Zoom)
    {
        FLayout = Layout;
        FPage = Page;
        FZoom = Zoom;
        const QSizeF page = PageMm();
        // The two extra pixels hold the shadow. At 96 dots per inch and 100%, a page 210 mm wide
        // is 793.7 pixels, cut to 793, so the widget is 795 wide.
        setFixedSize(QSize(int(page.width() * Scale()) + 2, int(page.height() * Scale()) + 2));
        update();
    }
    // Asked for anew on each call, so the paper follows a changed page setup without being told.
    static QSizeF PageMm() { return ReportPageLayout().fullRect(QPageLayout::Millimeter).size(); }
    double DotsPerMm() const { return logicalDpiX() / 25.4; }
    double Scale() const { return DotsPerMm() * FZoom / 100.0; }

protected:
    void paintEvent(QPaintEvent *Event) override
    {
        QPainter painter(this);
        painter.fillRect(Event->rect(), palette().color(QPalette::Dark));
        const QRectF paper(0, 0, width() - 2, height() - 2);
        painter.fillRect(paper.translated(2, 2), QColor(0, 0, 0, 80));
        painter.fillRect(paper, Qt::white);
        if (!FLayout)
            return;
        const QPageLayout layout = ReportPageLayout();
        const QRectF area = layout.paintRect(QPageLayout::Millimeter);
        // The zoom goes on the painter before the margins are added, so margins and contents
        // shrink or grow together. PaintPage is therefore given the unzoomed dots per millimetre;
        // passing Scale() would apply the zoom twice.
        painter.scale(FZoom / 100.0, FZoom / 100.0);
        painter.translate(area.left() * DotsPerMm(), area.top() * DotsPerMm());
        painter.setPen(Qt::black);
        // FPage counts from 1, the layout's pages from 0.
        FLayout->PaintPage(painter, FPage - 1, DotsPerMm());
    }

private:
    const TReportLayout *FLayout = nullptr;
    int FPage = 1;
    int FZoom = 100;
};

// The window keeps the report itself, not just its pages, because a new page setup, printing and
// saving each start from it again.
TfrmNetScapePreview::TfrmNetScapePreview(TReport Report, QWidget *Parent)
    : QMainWindow(Parent, Qt::Window), FReport(std::move(Report))
{
    setObjectName(QStringLiteral("frmNetScapePreview"));
    // Closing the window also destroys it, so it has to be created with new, and a pointer to it
    // must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Generating report, please wait..."));
    setMinimumSize(356, 50);
    LastPreview() = this;

    auto action = [this](const char *Name, const QString &Text, const QIcon &Icon,
                         const QString &Hint, const QKeySequence &Key) {
        auto *a = new QAction(Icon, Text, this);
        a->setObjectName(QString::fromLatin1(Name));
        // A tip, no status text: the status bar keeps showing the page and the zoom.
        a->setToolTip(Hint);
        if (!Key.isEmpty())
            a->setShortcut(Key);
        // Being added to the window, an action's shortcut works even if it has no button on the
        // bar. Ctrl+0 depends on this, as its action is otherwise only in the zoom menu.
        addAction(a);
        return a;
    };
    btnPrint = action("btnPrint", tr("&Print"), Icon("document-print", QStyle::SP_DialogSaveButton),
                      tr("Print"), QKeySequence::Print);
    btnSave =
        action("btnSave", tr("&Save..."), Icon("document-save-as", QStyle::SP_DialogSaveButton),
               tr("Save as PDF, text or CSV"), QKeySequence::Save);
    btnPageSetup = action("btnPageSetup", tr("Page Set&up..."),
                          Icon("document-page-setup", QStyle::SP_FileDialogDetailedView),
                          tr("Paper, orientation and margins"), QKeySequence());
    btnPrevPage = action("btnPrevPage", tr("&Prev Page"), Icon("go-previous", QStyle::SP_ArrowLeft),
                         tr("Previous Page"), QKeySequence(Qt::Key_PageUp));
    btnNextPage = action("btnNextPage", tr("&Next Page"), Icon("go-next", QStyle::SP_ArrowRight),
                         tr("Next Page"), QKeySequence(Qt::Key_PageDown));
    AZoomIn = action("AZoomIn", tr("Zoom &In"), Icon("zoom-in", QStyle::SP_ArrowUp), tr("Zoom In"),
                     QKeySequence::ZoomIn);
    AZoomOut = action("AZoomOut", tr("Zoom &Out"), Icon("zoom-out", QStyle::SP_ArrowDown),
                      tr("Zoom Out"), QKeySequence::ZoomOut);
    AZoom100 = action("AZoom100", tr("Zoom 100%"), Icon("zoom-original", QStyle::SP_ArrowUp),
                      tr("Zoom 100%"), QKeySequence(Qt::CTRL | Qt::Key_0));
    AZoomToFit = action("AZoomToFit", tr("Zoom To &Fit"), Icon("zoom-fit-best", QStyle::SP_ArrowUp),
                        tr("Zoom To Fit"), QKeySequence());
    AZoomToWidth =
        action("AZoomToWidth", tr("Zoom to &Width"), Icon("zoom-fit-width", QStyle::SP_ArrowUp),
               tr("Zoom to Width"), QKeySequence());
    btnClose = action("btnClose", tr("Close"), Icon("window-close", QStyle::SP_DialogCloseButton),
                      tr("Close Window"), QKeySequence());

    auto *bar = addToolBar(tr("Preview"));
    bar->setObjectName(QStringLiteral("PreviewBar"));
    bar->setMovable(false);
    // The commands named, the page and zoom buttons by their pictures (and tips), so that the
    // bar fits the window and Close stays on it.
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    bar->addAction(btnPrint);
    bar->addAction(btnSave);
    bar->addAction(btnPageSetup);
    bar->addSeparator();
    bar->addAction(btnPrevPage);
    bar->addAction(btnNextPage);
    bar->addAction(AZoomIn);
    auto *zoomMenu = new QMenu(this);
    zoomMenu->addAction(AZoom100);
    zoomMenu->addAction(AZoomToFit);
    zoomMenu->addAction(AZoomToWidth);
    // The button itself zooms in and the arrow beside it opens the menu. The bar has a widget for
    // an action only once the action has been added to it.
    if (auto *zoomIn = qobject_cast<QToolButton *>(bar->widgetForAction(AZoomIn))) {
        zoomIn->setMenu(zoomMenu);
        zoomIn->setPopupMode(QToolButton::MenuButtonPopup);
    }
    bar->addAction(AZoomOut);
    bar->addSeparator();
    bar->addAction(btnClose);
    for (QAction *named : {btnPrint, btnSave, btnPageSetup, btnClose})
        if (auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(named)))
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    FView = new TReportPageView(this);
    FScroll = new QScrollArea(this);
    FScroll->setObjectName(QStringLiteral("PreviewScroll"));
    FScroll->setBackgroundRole(QPalette::Dark);
    FScroll->setAlignment(Qt::AlignCenter);
    FScroll->setWidget(FView);
    // A right click shows the actions added to the scroll area, in the order they are added here.
    FScroll->setContextMenuPolicy(Qt::ActionsContextMenu);
    FScroll->addAction(AZoomIn);
    FScroll->addAction(AZoomOut);
    auto *separator = new QAction(this);
    separator->setSeparator(true);
    FScroll->addAction(separator);
    FScroll->addAction(AZoomToFit);
    FScroll->addAction(AZoomToWidth);
    setCentralWidget(FScroll);

    FPagePanel = new QLabel(this);
    FPagePanel->setObjectName(QStringLiteral("PagePanel"));
    FPagePanel->setMinimumWidth(100);
    FZoomPanel = new QLabel(this);
    FZoomPanel->setObjectName(QStringLiteral("ZoomPanel"));
    FZoomPanel->setMinimumWidth(50);
    statusBar()->addWidget(FPagePanel);
    statusBar()->addWidget(FZoomPanel);

    connect(btnPrint, &QAction::triggered, this, &TfrmNetScapePreview::PrintClick);
    connect(btnSave, &QAction::triggered, this, &TfrmNetScapePreview::SaveClick);
    connect(btnPageSetup, &QAction::triggered, this, &TfrmNetScapePreview::PageSetupClick);
    connect(btnPrevPage, &QAction::triggered, this, [this] { GoToPage(FPage - 1); });
    connect(btnNextPage, &QAction::triggered, this, [this] { GoToPage(FPage + 1); });
    connect(AZoomIn, &QAction::triggered, this, [this] { SetZoom(ZoomedIn(FZoom)); });
    connect(AZoomOut, &QAction::triggered, this, [this] { SetZoom(ZoomedOut(FZoom)); });
    connect(AZoom100, &QAction::triggered, this, [this] { SetZoom(100); });
    connect(AZoomToFit, &QAction::triggered, this, &TfrmNetScapePreview::ZoomToFit);
    connect(AZoomToWidth, &QAction::triggered, this, &TfrmNetScapePreview::ZoomToWidth);
    connect(btnClose, &QAction::triggered, this, &QWidget::close);

    FState = new platform::FormStateKeeper(this, QStringLiteral("Dialogs\\PreviewDlg"));
    // The zoom is only remembered here; showEvent applies it once the window has its restored
    // size. The stored number may be out of range, so it is clamped.
    FState->onRestore([this](platform::FormState &State) {
        FRestoredZoom =
            std::clamp(State.readInteger(QStringLiteral("Zoom"), FitPageZoom), MinZoom, MaxZoom);
    });
    FState->onSave(
        [this](platform::FormState &State) { State.writeInteger(QStringLiteral("Zoom"), FZoom); });
    resize(760, 900);
    // This has to come after the view, the panels and the actions are created, since Relayout and
    // UpdateStatus use them.
    Relayout();
}

TfrmNetScapePreview::~TfrmNetScapePreview()
{
    // Freed with its owner while shown, the window is hidden only by QWidget's destructor, when
    // nothing of this class is left for the keeper's save to read: it saves now, and then
    // keeps only the geometry.
    if (isVisible() && FState->restored())
        FState->save();
    FState->onSave({});
}

// The caller gets a window that deletes itself on closing and should hold it through a QPointer or
// ask Current().
TfrmNetScapePreview *TfrmNetScapePreview::ShowPreview(TReport Report, QWidget *Parent)
{
    auto *preview = new TfrmNetScapePreview(std::move(Report), Parent);
    preview->show();
    return preview;
}

TfrmNetScapePreview *TfrmNetScapePreview::Current()
{
    return LastPreview().data();
}

int TfrmNetScapePreview::PageCount() const
{
    return FLayout ? FLayout->PageCount() : 0;
}

QString TfrmNetScapePreview::PageStatus() const
{
    return tr("Page %1 of %2").arg(FPage).arg(PageCount());
}

QString TfrmNetScapePreview::ZoomStatus() const
{
    return tr("Zoom %1%").arg(FZoom);
}

void TfrmNetScapePreview::Relayout()
{
    const QRectF area = ReportPageLayout().paintRect(QPageLayout::Millimeter);
    // The old layout is freed by this assignment while the view still points to it. Painting waits
    // for the event loop, so nothing sees the stale pointer as long as Show follows before events
    // are processed.
    FLayout = std::make_unique<TReportLayout>(FReport, area.size());
    // The page is kept where possible: with page 7 open and only 5 pages in the new layout, page 5
    // is shown.
    FPage = std::clamp(FPage, 1, PageCount());
    FView->Show(FLayout.get(), FPage, FZoom);
    UpdateStatus();
}

// The work below is done on the first show only, so that hiding and showing the window again keeps
// the zoom the user has chosen. The state is restored before the zoom is set because fitting a
// page depends on the window's size.
void TfrmNetScapePreview::showEvent(QShowEvent *Event)
{
    QMainWindow::showEvent(Event);
    if (!FZoomPending)
        return;
    FZoomPending = false;
    if (!FState->restored())
        FState->restore();
    setWindowTitle(FReport.Title);
    if (FRestoredZoom == FitPageZoom)
        ZoomToFit();
    else
        SetZoom(FRestoredZoom);
}

void TfrmNetScapePreview::keyPressEvent(QKeyEvent *Event)
{
    if (Event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QMainWindow::keyPressEvent(Event);
}

void TfrmNetScapePreview::UpdateStatus()
{
    FPagePanel->setText(PageStatus());
    FZoomPanel->setText(ZoomStatus());
    btnNextPage->setEnabled(FPage < PageCount());
    btnPrevPage->setEnabled(FPage > 1);
    AZoomIn->setEnabled(CanZoomIn(FZoom));
    AZoomOut->setEnabled(CanZoomOut(FZoom));
}

// Every zoom change ends here, including results of FitZoom, which can be zero or negative in a
// very small window and are raised to MinZoom.
void TfrmNetScapePreview::SetZoom(int Zoom)
{
    FZoom = std::clamp(Zoom, MinZoom, MaxZoom);
    FView->Show(FLayout.get(), FPage, FZoom);
    UpdateStatus();
}

void TfrmNetScapePreview::GoToPage(int Page)
{
    // std::clamp needs an upper bound no lower than the lower one, so a report without pages
    // counts as having one.
    FPage = std::clamp(Page, 1, std::max(1, PageCount()));
    FView->Show(FLayout.get(), FPage, FZoom);
    // A new page starts at its top, not at the height the last one was scrolled to.
    FScroll->verticalScrollBar()->setValue(0);
    UpdateStatus();
}

// The room is measured as if no scroll bars were shown, so the result does not depend on whether
// they are visible now. For a page of 794 x 1123 pixels in a room of 756 x 800, the width allows
// 95% and the height 71%, so the whole page fits at 71. Cutting the fraction off keeps the page
// from outgrowing the room.
int TfrmNetScapePreview::FitZoom(bool WidthOnly) const
{
    const QSizeF page = TReportPageView::PageMm() * FView->DotsPerMm();
    const QSize room = FScroll->maximumViewportSize() - QSize(4, 4);
    const double byWidth = room.width() * 100.0 / std::max(1.0, page.width());
    const double byHeight = room.height() * 100.0 / std::max(1.0, page.height());
    return int(WidthOnly ? byWidth : std::min(byWidth, byHeight));
}

void TfrmNetScapePreview::ZoomToFit()
{
    SetZoom(FitZoom(false));
}

// The bar's width is turned into percent of the viewport: a bar of 16 pixels in 760 takes off 1600
// / 760 = 2, so a fit of 95 becomes 93.
void TfrmNetScapePreview::ZoomToWidth()
{
    // Leave room for the vertical scroll bar the taller page brings.
    SetZoom(FitZoom(true) - 100 * FScroll->verticalScrollBar()->sizeHint().width() /
                                std::max(1, FScroll->maximumViewportSize().width()));
}

// The preview closes only after a successful print. After a failure it stays open for another try,
// and a cancelled or empty print passes without a message.
void TfrmNetScapePreview::PrintClick()
{
    switch (PrintReportWithSetup(this, FReport)) {
    case TPrintOutcome::Printed:
        close();
        break;
    case TPrintOutcome::Failed:
        platform::showMessage(platform::MessageKind::Error, tr("The report could not be printed."));
        break;
    case TPrintOutcome::Cancelled:
    case TPrintOutcome::Empty:
        break;
    }
}

void TfrmNetScapePreview::SaveClick()
{
    TReportFileFormat format = TReportFileFormat::Pdf;
    // FAskFile, when set, stands in for the dialog and may change format in the same way; an empty
    // name means nothing is to be saved.
    const QString file = FAskFile ? FAskFile(this, format) : AskFileByDialog(this, format);
    // A preview that is not modal is given the keyboard back by no one once the dialog is
    // gone: it takes it itself.
    activateWindow();
    if (file.isEmpty())
        return;
    QString error;
    // What is written comes from the report, not from the pages on screen, so zoom and current
    // page have no effect on the file.
    if (!SaveReport(FReport, file, format, error))
        platform::showMessage(platform::MessageKind::Error,
                              tr("The report could not be saved to %1:\n%2").arg(file, error));
}

void TfrmNetScapePreview::PageSetupClick()
{
    // Page breaks depend on the paper and margins, so a changed setup needs a whole new layout and
    // not just a repaint.
    const bool changed = RunReportPageSetup(this);
    activateWindow();
    if (changed)
        Relayout();
}

} // namespace nw
