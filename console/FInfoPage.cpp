/*
 * Stacks chart pages in a scrolling side panel and feeds them from one shared monitor.
 * SetMonitorFactory makes the monitor and gives the pages a plain pointer to it, SetConnection
 * points it at a server, and UpdateValues redraws the pages and reports three rounded figures
 * through FStatus. This form owns the monitor, so StopMonitor takes the pointer back from the
 * pages before the monitor goes. The pages' settings are read in the constructor and written by
 * SaveState, and PrintHistory prints a page's history dialog on a printer kept between jobs.
 */
#include "console/FInfoPage.h"

#include "console/ChartHistDlg.h"
#include "console/Options.h"
#include "console/PerfChartPage.h"
#include "nw/UConn.h"
#include "nw/uDir.h"
#include "nw/uKORD_NLM.h"
#include "nw/uVol.h"
#include "platform/FormState.h"
#include "platform/MessageBox.h"

#include <QtCore/QLocale>
#include <QtGui/QPainter>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolButton>
#include <cmath>

namespace console {

namespace {

const QString kSection = QStringLiteral("Utilization");
const char *const kInitial[TInfoForm::PageCount] = {"0,FALSE,", "3,FALSE,", "11,FALSE,",
                                                    "-1,FALSE,"};

// Index 0 is stored as "ChartPage1". Saved settings are found by this name, so changing it loses
// them.
QString StateName(int Index)
{
    return QStringLiteral("ChartPage%1").arg(Index + 1);
}

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int Rounded(double Value)
{
    return int(std::nearbyint(Value));
}

} // namespace

TInfoForm::TInfoForm(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("InfoForm"));
    setProperty("HelpContext", HelpContext);
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("Header"));
    header->setBackgroundRole(QPalette::Mid);
    header->setAutoFillBackground(true);
    auto *title = new QLabel(tr("Utilization"), header);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    FCloseBtn = new QToolButton(header);
    FCloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    FCloseBtn->setAutoRaise(true);
    FCloseBtn->setCursor(Qt::PointingHandCursor);
    FCloseBtn->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    FCloseBtn->setToolTip(tr("Hide the utilization panel"));
    connect(FCloseBtn, &QToolButton::clicked, this, [this] {
        if (FClose)
            FClose();
    });
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(6, 2, 2, 2);
    row->addWidget(title, 1);
    row->addWidget(FCloseBtn);

    FNote = new QLabel(this);
    FNote->setObjectName(QStringLiteral("NoMonitorNote"));
    FNote->setWordWrap(true);
    FNote->setContentsMargins(6, 4, 6, 4);
    FNote->setText(tr("No server monitor is available: the charts stay empty."));

    FScroller = new QScrollArea(this);
    FScroller->setObjectName(QStringLiteral("PageScroller"));
    FScroller->setWidgetResizable(true);
    FScroller->setFrameShape(QFrame::NoFrame);
    FScroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *stack = new QWidget(FScroller);
    auto *pages = new QVBoxLayout(stack);
    pages->setContentsMargins(0, 0, 0, 0);
    pages->setSpacing(4);
    const platform::FormState state(kSection);
    for (int i = 0; i < PageCount; ++i) {
        auto *page = new TChartPage(stack);
        page->setObjectName(QStringLiteral("ChartPage%1").arg(i + 1));
        // Starting colours and limits, in the order ApplyOptions passes them: 50 and 75 stand
        // where speHigh1 and speHigh2 go. They hold until the options are applied.
        page->SetColours(clYellow, clRed, clLime, 50, 75, clYellow, true);
        // Both queries read FRef when they are called, not now, so they follow later server
        // changes. No value means that the volumes could not be asked for, which differs from a
        // server that answers with an empty list.
        page->SetServerQueries(
            [this]() -> std::optional<QStringList> {
                if (FRef == 0)
                    return std::nullopt;
                const auto names = nw::GetVolumeListByRef(FRef);
                if (!names)
                    return std::nullopt;
                QStringList list;
                for (const QByteArray &name : *names)
                    list.append(nw::OemToAnsiStr(name));
                return list;
            },
            [this] { return FRef != 0 && nw::IsNCPExtensionRegistered(FRef, "ORVEK:STD3"); });
        page->SetPrintHandler([this](TChartHistoryDlg &Dialog) { PrintHistory(Dialog); });
        // kInitial serves for a page that has no saved state yet.
        page->SetChartState(state.readString(StateName(i), QString::fromLatin1(kInitial[i])));
        FPages[std::size_t(i)] = page;
        pages->addWidget(page);
    }
    pages->addStretch(1);
    FScroller->setWidget(stack);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(FNote);
    layout->addWidget(FScroller, 1);
    // The width is held between 30 and 44 average characters: with 7 pixels to a character, from
    // 210 to 308.
    setMinimumWidth(fontMetrics().averageCharWidth() * 30);
    setMaximumWidth(fontMetrics().averageCharWidth() * 44);
    ResetCharts();
}

TInfoForm::~TInfoForm()
{
    // The settings are read from the pages, which are still alive here. They are child widgets and
    // outlast the FMonitor member, so StopMonitor must part them from it now.
    SaveState();
    StopMonitor();
}

void TInfoForm::SaveState() const
{
    platform::FormState state(kSection);
    for (int i = 0; i < PageCount; ++i)
        state.writeString(StateName(i), FPages[std::size_t(i)]->ChartState());
}

void TInfoForm::SetMonitorFactory(const TMonitorFactory &Factory)
{
    // The former monitor is stopped and gone before the factory makes another. An empty factory,
    // or one that gives nothing, leaves the form without a monitor.
    StopMonitor();
    FMonitor = Factory ? Factory() : nullptr;
    if (FMonitor) {
        FMonitor->SetContinuous(false);
        // SetConnection returns early when the reference has not changed. Setting FRef to 0 first
        // makes it pass the present server on to the new monitor; with no server there is nothing
        // to pass.
        const nwc::ConnRef ref = FRef;
        FRef = 0;
        SetConnection(ref);
    }
    for (TChartPage *page : FPages)
        page->SetMonitor(FMonitor.get());
    FNote->setVisible(!FMonitor);
    ResetCharts();
}

void TInfoForm::SetConnection(nwc::ConnRef Ref)
{
    if (Ref == FRef)
        return;
    FRef = Ref;
    if (FMonitor) {
        // The monitor goes through 0, which stands for no connection here, before it gets the new
        // reference, so it never changes straight from one server to another.
        FMonitor->SetConnection(0);
        FMonitor->SetConnection(Ref);
    }
    // Figures of two servers must not run together in one chart.
    ResetCharts();
}

void TInfoForm::ResetCharts()
{
    for (TChartPage *page : FPages)
        page->ResetChart();
}

void TInfoForm::UpdateValues(bool ServerChosen, bool Version402)
{
    // -1 in all three places tells the listener that there are no figures. Without a monitor the
    // pages stay as they are; without a suitable server they are hidden until a later call shows
    // them again.
    if (!FMonitor) {
        if (FStatus)
            FStatus(-1, -1, -1);
        return;
    }
    if (!ServerChosen || !Version402) {
        for (TChartPage *page : FPages)
            page->hide();
        if (FStatus)
            FStatus(-1, -1, -1);
        return;
    }
    for (TChartPage *page : FPages) {
        page->show();
        page->UpdateChart();
    }
    // Asked after the pages have been updated. The figures go out as connections, processor,
    // memory, so a processor value of 37.6 is reported as 38.
    if (FStatus && !FMonitor->HasData())
        FStatus(-1, -1, -1);
    else if (FStatus)
        FStatus(Rounded(FMonitor->GetCounter(CounterId(CatConnections))),
                Rounded(FMonitor->GetCounter(CounterId(CatProcessor))),
                Rounded(FMonitor->GetCounter(CounterId(CatMemory))));
}

void TInfoForm::ApplyOptions(const TOptions &Options)
{
    for (TChartPage *page : FPages)
        page->SetColours(Options.clHigh1, Options.clHigh2, Options.clOther, Options.speHigh1,
                         Options.speHigh2, Options.clChart, Options.HighlightUtilization);
}

// The order matters: the pages drop their pointers, the monitor is stopped and waited for, and
// only then is it destroyed. Calling this without a monitor does no harm.
void TInfoForm::StopMonitor()
{
    for (TChartPage *page : FPages)
        if (page)
            page->SetMonitor(nullptr);
    if (FMonitor)
        FMonitor->StopAndWait();
    FMonitor.reset();
}

void TInfoForm::PrintHistory(TChartHistoryDlg &Dialog)
{
    // The printer is made at the first print and kept, so the user's choices are there the next
    // time.
    if (!FPrinter)
        FPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    QPrinter &printer = *FPrinter;
    const bool chosen = FChooser ? FChooser(printer) : [&] {
        QPrintDialog dialog(&printer, this);
        return dialog.exec() == QDialog::Accepted;
    }();
    if (!chosen)
        return;
    const QPageLayout::Orientation orientation = printer.pageLayout().orientation();
    printer.setPageOrientation(QPageLayout::Landscape);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Puts the orientation and the cursor back on both ways out below. The painter is declared
    // later and so destroyed earlier, which means the job has ended before the orientation
    // changes.
    struct TRestore
    {
        QPrinter &Printer;
        QPageLayout::Orientation Orientation;
        ~TRestore()
        {
            Printer.setPageOrientation(Orientation);
            QApplication::restoreOverrideCursor();
        }
    } restore{printer, orientation};

    printer.setDocName(Dialog.windowTitle());
    QPainter painter;
    if (!painter.begin(&printer)) {
        platform::showMessage(platform::MessageKind::Error,
                              tr("The history could not be printed: the printer refused the job."),
                              platform::MessageButtons::Ok);
        return;
    }
    // Positions in the printer's dots of a 300 dpi page.
    const double dot = printer.resolution() / 300.0;
    QFont font(QStringLiteral("Arial"), 11);
    font.setBold(true);
    painter.setFont(font);
    const int ascent = painter.fontMetrics().ascent();
    painter.drawText(int(50 * dot), int(50 * dot) + ascent, Dialog.windowTitle());
    font.setBold(false);
    painter.setFont(font);
    const QString server = FRef ? nw::OemToAnsiStr(nw::GetServerName(FRef)) : QString();
    painter.drawText(int(50 * dot), int(130 * dot) + ascent,
                     QStringLiteral("%1 - %2").arg(
                         QLocale().toString(QDate::currentDate(), QLocale::ShortFormat), server));
    const QRect page = painter.viewport();
    // Leaves a tenth of the page free on each side: a page of 5000 by 3000 gives a chart of 4000
    // by 2400 at 500, 300.
    const QRect chart(page.width() / 10, page.height() / 10, page.width() - page.width() / 5,
                      page.height() - page.height() / 5);
    QFont small(QStringLiteral("Arial"), 8);
    painter.setFont(small);
    // The chart is drawn for paper from its figures: the one on the screen keeps its colours.
    Dialog.Plot().Paint(painter, chart, true);
    painter.end();
}

} // namespace console
