#include "nw/widgets/ReportPrinter.h"

#include "nw/Hook.h"
#include "platform/FormState.h"

#include <QtCore/QFile>
#include <QtCore/QLocale>
#include <QtCore/QSaveFile>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPdfWriter>
#include <QtPrintSupport/QPageSetupDialog>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>
#include <QtPrintSupport/QPrinterInfo>
#include <algorithm>
#include <cmath>

namespace nw {

namespace {

constexpr double HeadingMm = 8;
constexpr double SubHeadingMm = 6.5;
constexpr double RowLineMm = 4.6;
constexpr double PieMm = 62;
constexpr double PieDiameterMm = 48;
constexpr double HeadingIndentMm = 4;
constexpr double MarginMm = 12.7;
const char *const PageSetupSection = "Print\\PageSetup";

QFont ReportFont(double Points, bool Bold)
{
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(Points);
    font.setBold(Bold);
    return font;
}

// The slices' colours, as a chart of the suite draws them.
const QColor SliceColours[] = {QColor(0x2b, 0x6c, 0xb0), QColor(0x4c, 0xaf, 0x50),
                               QColor(0xe5, 0x39, 0x35), QColor(0xff, 0xb3, 0x00),
                               QColor(0x8e, 0x24, 0xaa), QColor(0x00, 0x97, 0xa7),
                               QColor(0x79, 0x55, 0x48), QColor(0x9e, 0x9e, 0x9e)};

TReportPrinterAsker AskByDialog = [](QWidget *Parent, QPrinter &Printer) {
    QPrintDialog dialog(&Printer, Parent);
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange);
    return dialog.exec() == QDialog::Accepted;
};

THook<TReportPrinterAsker> &PrinterAsker()
{
    static THook<TReportPrinterAsker> hook;
    return hook;
}

} // namespace

double ReportItemHeight(const TReportItem &Item)
{
    switch (Item.Kind) {
    case TReportItemKind::Heading:
        return Item.Level == 0 ? HeadingMm : SubHeadingMm;
    case TReportItemKind::Row: {
        qsizetype lines = 1;
        for (const QString &cell : Item.Cells)
            lines = std::max(lines, cell.count(QLatin1Char('\n')) + 1);
        return double(lines) * RowLineMm;
    }
    case TReportItemKind::Pie:
        return PieMm;
    case TReportItemKind::PageBreak:
        return 0;
    }
    return 0;
}

TReportLayout::TReportLayout(const TReport &Report, QSizeF AreaMm) : FReport(Report), FArea(AreaMm)
{
    const double top = ReportHeaderMm + (Report.HasColumnCaptions() ? ReportCaptionsMm : 0);
    const double bottom = std::max(top + 1, AreaMm.height() - ReportFooterMm);
    FPages.emplace_back();
    double y = top;
    const auto &items = Report.Items;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const TReportItem &item = items[i];
        if (item.Kind == TReportItemKind::PageBreak) {
            if (!FPages.back().empty()) {
                FPages.emplace_back();
                y = top;
            }
            continue;
        }
        double needed = ReportItemHeight(item);
        // A heading stays with the first item of its group.
        if (item.Kind == TReportItemKind::Heading && i + 1 < items.size() &&
            items[i + 1].Kind != TReportItemKind::PageBreak)
            needed += ReportItemHeight(items[i + 1]);
        if (y + needed > bottom && !FPages.back().empty()) {
            FPages.emplace_back();
            y = top;
        }
        FPages.back().push_back({int(i), y});
        y += ReportItemHeight(item);
    }
}

std::vector<int> TReportLayout::ItemsOf(int Page) const
{
    std::vector<int> items;
    for (const TPlaced &placed : FPages.at(std::size_t(Page)))
        items.push_back(placed.Item);
    return items;
}

void TReportLayout::PaintPage(QPainter &Painter, int Page, double DotsPerMm) const
{
    if (Page < 0 || Page >= PageCount())
        return;
    const double d = DotsPerMm;
    const double width = FArea.width();
    auto rect = [d](double x, double y, double w, double h) {
        return QRectF(x * d, y * d, w * d, h * d);
    };
    auto text = [&](const QRectF &Box, const QFont &Font, int Flags, const QString &Text) {
        Painter.setFont(Font);
        const QFontMetricsF metrics(Font, Painter.device());
        Painter.drawText(Box, Flags | Qt::TextSingleLine,
                         metrics.elidedText(Text, Qt::ElideRight, Box.width()));
    };
    Painter.save();
    Painter.setRenderHint(QPainter::Antialiasing);
    Painter.setPen(QPen(Qt::black, std::max(1.0, 0.25 * d)));

    // Page header: the printing date and time, the title, a line under them.
    text(rect(0, 0, width * 0.4, ReportHeaderMm - 3), ReportFont(8, false),
         Qt::AlignLeft | Qt::AlignBottom,
         QLocale().toString(FReport.Printed, QLocale::ShortFormat));
    text(rect(width * 0.4, 0, width * 0.6, ReportHeaderMm - 3), ReportFont(12, true),
         Qt::AlignRight | Qt::AlignBottom, FReport.Title);
    Painter.drawLine(QPointF(0, (ReportHeaderMm - 2) * d),
                     QPointF(width * d, (ReportHeaderMm - 2) * d));

    // Column x positions.
    const auto &columns = FReport.Columns;
    double parts = 0;
    for (const TReportColumn &column : columns)
        parts += std::max(0.0, column.Part);
    auto columnBox = [&](std::size_t Column, double Top, double Height) {
        const double usable = width - FReport.RowIndentMm;
        double x = FReport.RowIndentMm;
        for (std::size_t c = 0; c < Column; ++c)
            x += usable * std::max(0.0, columns[c].Part) / parts;
        const double w = usable * std::max(0.0, columns[Column].Part) / parts;
        return rect(x, Top, std::max(0.0, w - 2), Height);
    };
    auto alignOf = [&](std::size_t Column) {
        return (columns[Column].Align == TReportAlign::Right ? Qt::AlignRight : Qt::AlignLeft) |
               Qt::AlignVCenter;
    };
    if (FReport.HasColumnCaptions() && parts > 0) {
        for (std::size_t c = 0; c < columns.size(); ++c)
            text(columnBox(c, ReportHeaderMm, ReportCaptionsMm - 1), ReportFont(9, true),
                 alignOf(c), columns[c].Caption);
        const double y = (ReportHeaderMm + ReportCaptionsMm - 0.5) * d;
        Painter.drawLine(QPointF(FReport.RowIndentMm * d, y), QPointF(width * d, y));
    }

    for (const TPlaced &placed : FPages[std::size_t(Page)]) {
        const TReportItem &item = FReport.Items[std::size_t(placed.Item)];
        const double height = ReportItemHeight(item);
        switch (item.Kind) {
        case TReportItemKind::Heading: {
            const double indent = HeadingIndentMm * (item.Level + 1) - HeadingIndentMm;
            text(rect(indent, placed.Top, width - indent, height),
                 ReportFont(item.Level == 0 ? 11 : 10, true), Qt::AlignLeft | Qt::AlignVCenter,
                 item.Cells.value(0));
            break;
        }
        case TReportItemKind::Row:
            if (parts <= 0)
                break;
            for (std::size_t c = 0; c < columns.size(); ++c) {
                const QStringList lines = item.Cells.value(qsizetype(c)).split(QLatin1Char('\n'));
                for (qsizetype l = 0; l < lines.size(); ++l)
                    text(columnBox(c, placed.Top + double(l) * RowLineMm, RowLineMm),
                         ReportFont(10, columns[c].Bold), alignOf(c), lines.at(l));
            }
            break;
        case TReportItemKind::Pie: {
            const TReportPie &pie = item.Pie;
            const double x = FReport.RowIndentMm;
            text(rect(x, placed.Top, width - x, 6), ReportFont(10, true),
                 Qt::AlignLeft | Qt::AlignVCenter, pie.Title);
            double total = 0;
            for (const TReportSlice &slice : pie.Slices)
                total += std::max(0.0, slice.Value);
            const QRectF circle = rect(x, placed.Top + 8, PieDiameterMm, PieDiameterMm);
            double start = 90 * 16;
            int colour = 0;
            for (const TReportSlice &slice : pie.Slices) {
                const QColor fill = SliceColours[colour++ % std::size(SliceColours)];
                const double share = total > 0 ? std::max(0.0, slice.Value) / total : 0;
                const double legendY = placed.Top + 10 + (colour - 1) * 6;
                Painter.fillRect(rect(x + PieDiameterMm + 8, legendY + 1, 4, 4), fill);
                text(rect(x + PieDiameterMm + 14, legendY, width - x - PieDiameterMm - 14, 6),
                     ReportFont(10, false), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("%1%  %2").arg(qRound(share * 100)).arg(slice.Name));
                if (share <= 0)
                    continue;
                const double span = -share * 360 * 16;
                Painter.setBrush(fill);
                if (share >= 1)
                    Painter.drawEllipse(circle);
                else
                    Painter.drawPie(circle, int(std::lround(start)), int(std::lround(span)));
                start += span;
            }
            Painter.setBrush(Qt::NoBrush);
            break;
        }
        case TReportItemKind::PageBreak:
            break;
        }
    }

    // Page footer: a line, the page's number.
    const double footerTop = FArea.height() - ReportFooterMm;
    Painter.drawLine(QPointF(0, (footerTop + 1) * d), QPointF(width * d, (footerTop + 1) * d));
    text(rect(0, footerTop + 2, width, ReportFooterMm - 2), ReportFont(8, false),
         Qt::AlignRight | Qt::AlignVCenter,
         QObject::tr("Page %1 of %2").arg(Page + 1).arg(PageCount()));
    Painter.restore();
}

QPageSize PaperForArea(QSizeF SizeMm)
{
    const QSize wanted(int(std::lround(SizeMm.width())), int(std::lround(SizeMm.height())));
    for (int id = 0; id <= int(QPageSize::LastPageSize); ++id) {
        const auto pageId = QPageSize::PageSizeId(id);
        if (pageId == QPageSize::Custom)
            continue;
        const QSizeF size = QPageSize::size(pageId, QPageSize::Millimeter);
        if (QSize(int(std::lround(size.width())), int(std::lround(size.height()))) == wanted)
            return QPageSize(pageId);
    }
    return QPageSize(SizeMm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
}

QPageLayout ReportPageLayout()
{
    const platform::FormState state{QString::fromLatin1(PageSetupSection)};
    const QMarginsF margins(MarginMm, MarginMm, MarginMm, MarginMm);
    QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, margins,
                       QPageLayout::Millimeter);
    const QPrinterInfo printer = QPrinterInfo::defaultPrinter();
    if (!printer.isNull()) {
        const QPageSize size = printer.defaultPageSize();
        if (size.isValid())
            layout.setPageSize(size.id() == QPageSize::Custom
                                   ? PaperForArea(size.size(QPageSize::Millimeter))
                                   : size);
    }
    if (!state.exists())
        return layout;
    const double width = state.readInteger(QStringLiteral("Width"), 0) / 10.0;
    const double height = state.readInteger(QStringLiteral("Height"), 0) / 10.0;
    if (width > 0 && height > 0)
        layout.setPageSize(PaperForArea(QSizeF(width, height)));
    layout.setOrientation(state.readBool(QStringLiteral("Landscape")) ? QPageLayout::Landscape
                                                                      : QPageLayout::Portrait);
    const auto margin = [&](const char *Name, double Default) {
        return state.readInteger(QString::fromLatin1(Name), qRound(Default * 10)) / 10.0;
    };
    layout.setMargins(QMarginsF(margin("Left", MarginMm), margin("Top", MarginMm),
                                margin("Right", MarginMm), margin("Bottom", MarginMm)));
    return layout;
}

void SaveReportPageLayout(const QPageLayout &Layout)
{
    platform::FormState state{QString::fromLatin1(PageSetupSection)};
    const QSizeF size = Layout.pageSize().size(QPageSize::Millimeter);
    const QMarginsF margins = Layout.margins(QPageLayout::Millimeter);
    state.writeInteger(QStringLiteral("Width"), qRound(size.width() * 10));
    state.writeInteger(QStringLiteral("Height"), qRound(size.height() * 10));
    state.writeBool(QStringLiteral("Landscape"), Layout.orientation() == QPageLayout::Landscape);
    state.writeInteger(QStringLiteral("Left"), qRound(margins.left() * 10));
    state.writeInteger(QStringLiteral("Top"), qRound(margins.top() * 10));
    state.writeInteger(QStringLiteral("Right"), qRound(margins.right() * 10));
    state.writeInteger(QStringLiteral("Bottom"), qRound(margins.bottom() * 10));
}

void SetupReportPage(QPrinter &Printer)
{
    Printer.setPageLayout(ReportPageLayout());
}

bool RunReportPageSetup(QWidget *Parent)
{
    QPrinter printer;
    SetupReportPage(printer);
    QPageSetupDialog dialog(&printer, Parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    SaveReportPageLayout(printer.pageLayout());
    return true;
}

bool PaintReport(const TReport &Report, QPagedPaintDevice &Device)
{
    const QPageLayout layout = Device.pageLayout();
    const QRectF area = layout.paintRect(QPageLayout::Millimeter);
    const TReportLayout pages(Report, area.size());
    QPainter painter;
    if (!painter.begin(&Device))
        return false;
    // The painter's origin is the page's paintable area on printers and PDF writers alike.
    const double dotsPerMm = Device.logicalDpiX() / 25.4;
    for (int page = 0; page < pages.PageCount(); ++page) {
        if (page > 0 && !Device.newPage())
            return false;
        pages.PaintPage(painter, page, dotsPerMm);
    }
    return painter.end();
}

bool SaveReport(const TReport &Report, const QString &File, TReportFileFormat Format,
                QString &Error)
{
    QSaveFile file(File);
    if (!file.open(QIODevice::WriteOnly)) {
        Error = file.errorString();
        return false;
    }
    switch (Format) {
    case TReportFileFormat::Pdf: {
        QPdfWriter writer(&file);
        writer.setTitle(Report.Title);
        writer.setCreator(QStringLiteral("Nodewarden"));
        writer.setResolution(600);
        writer.setPageLayout(ReportPageLayout());
        if (!PaintReport(Report, writer)) {
            file.cancelWriting();
            Error = QObject::tr("The report could not be drawn.");
            return false;
        }
        break;
    }
    case TReportFileFormat::Text:
        file.write(ReportToText(Report).toUtf8());
        break;
    case TReportFileFormat::Csv:
        file.write(ReportToCsv(Report).toUtf8());
        break;
    }
    if (!file.commit()) {
        Error = file.errorString();
        return false;
    }
    return true;
}

TReportPrinterAsker SetReportPrinterAsker(TReportPrinterAsker Asker)
{
    return PrinterAsker().Set(std::move(Asker));
}

TPrintOutcome PrintReportWithSetup(QWidget *Parent, const TReport &Report)
{
    if (Report.IsEmpty())
        return TPrintOutcome::Empty;
    QPrinter printer(QPrinter::HighResolution);
    SetupReportPage(printer);
    printer.setDocName(Report.Title);
    const TReportPrinterAsker asker = PrinterAsker().Get();
    // The setup's answer: confirmed or cancelled; only a confirmed setup prints.
    const bool confirmed = asker ? asker(Parent, printer) : AskByDialog(Parent, printer);
    if (!confirmed)
        return TPrintOutcome::Cancelled;
    return PaintReport(Report, printer) ? TPrintOutcome::Printed : TPrintOutcome::Failed;
}

} // namespace nw
