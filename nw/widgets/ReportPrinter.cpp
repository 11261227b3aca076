/*
 * Breaks a report into pages measured in millimetres, paints them on whatever device is given, and
 * keeps the page setup, the print run and the saving to a file around that. The TReportLayout
 * constructor wraps the cells, sums heights and assigns each item a page and a top; PaintPage
 * later draws from those stored results, so both must use the same widths, fonts and gaps.
 * PaintReport joins the two for a paged device: area from the device's page layout, then one
 * PaintPage per page. Printing and PDF saving both end in PaintReport after ReportPageLayout has
 * been put on the device, while text and CSV bypass the layout. The page setup survives between
 * runs in one settings section, and the printer question goes through a replaceable hook.
 */
#include "nw/widgets/ReportPrinter.h"

#include "nw/Hook.h"
#include "platform/FormState.h"

#include <QtCore/QFile>
#include <QtCore/QLocale>
#include <QtCore/QSaveFile>
#include <QtGui/QFontMetricsF>
#include <QtGui/QImage>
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

// Vertical sizes here feed both the page breaking and the painting. PaintPie also has literal
// offsets of its own (title 6, circle from 8, legend from 10), which PieBlockHeight repeats;
// change them together or blocks overlap.
constexpr double HeadingMm = 8;
constexpr double SubHeadingMm = 6.5;
constexpr double RowLineMm = 4.6;
constexpr double PieMm = 62;
constexpr double PieDiameterMm = 48;
constexpr double HeadingIndentMm = 4;
constexpr double MarginMm = 12.7;
constexpr double BandCaptionMm = 8;
constexpr double BandPieDiameterMm = 36;
// Beside a pie: its legend, then its figures.
constexpr double PieSideMm = 56;
constexpr double PieLineMm = 5.5;
constexpr double CellGapMm = 2;
// Text widths are measured at 1200 dots per inch and lines filled to this share of the cell.
constexpr double ReferenceDotsPerMm = 1200 / 25.4;
// A cell with 50 mm for its text is filled to 48 mm, which leaves the other 2 mm for devices with
// wider glyphs before PaintText has to shorten a line.
constexpr double WrapSlack = 0.96;
const char *const PageSetupSection = "Print\\PageSetup";

// The size is set in points, not pixels, so the same font can be measured on the reference image
// and painted on a printer or screen, each resolving it by its own resolution.
QFont ReportFont(double Points, bool Bold)
{
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(Points);
    font.setBold(Bold);
    return font;
}

// A one-pixel image that is never drawn on: it only lends its resolution to the font metrics. 1200
// dots per inch is 47244 dots per metre. It is made on the first call and shared by later ones, so
// wrapping does not depend on the target device.
QPaintDevice &MeasuringDevice()
{
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        image.setDotsPerMeterX(qRound(ReferenceDotsPerMm * 1000));
        image.setDotsPerMeterY(qRound(ReferenceDotsPerMm * 1000));
        return image;
    }();
    return device;
}

QRectF MmRect(double X, double Y, double W, double H, double DotsPerMm)
{
    return QRectF(X * DotsPerMm, Y * DotsPerMm, W * DotsPerMm, H * DotsPerMm);
}

// One line of text in Box; what still does not fit (a device whose glyphs are wider than the
// measuring one's) ends in an ellipsis.
void PaintText(QPainter &Painter, const QRectF &Box, const QFont &Font, int Flags,
               const QString &Text)
{
    // The metrics are taken from the painter's own device, not from the measuring image, because
    // the question here is whether the line fits where it is really drawn.
    Painter.setFont(Font);
    const QFontMetricsF metrics(Font, Painter.device());
    Painter.drawText(Box, Flags | Qt::TextSingleLine,
                     metrics.elidedText(Text, Qt::ElideRight, Box.width()));
}

double PieBlockHeight(const TReportPie &Pie, double Diameter)
{
    const double side = 10 + double(Pie.Slices.size()) * PieLineMm +
                        (Pie.Figures.empty() ? 0 : 2 + double(Pie.Figures.size()) * PieLineMm);
    return std::max(8 + Diameter, side) + 2;
}

// The slices' colours, as a chart of the suite draws them.
const QColor SliceColours[] = {QColor(0x2b, 0x6c, 0xb0), QColor(0x4c, 0xaf, 0x50),
                               QColor(0xe5, 0x39, 0x35), QColor(0xff, 0xb3, 0x00),
                               QColor(0x8e, 0x24, 0xaa), QColor(0x00, 0x97, 0xa7),
                               QColor(0x79, 0x55, 0x48), QColor(0x9e, 0x9e, 0x9e)};

// A pie with its title above, its legend right of it (each slice's share and name) and its
// figures under the legend, the total under a line. SideWidth: the legend's and figures' width.
void PaintPie(QPainter &Painter, const TReportPie &Pie, double X, double Top, double Diameter,
              double SideWidth, double DotsPerMm)
{
    const double d = DotsPerMm;
    const double sideX = X + Diameter + 6;
    const double sideWidth = SideWidth;
    PaintText(Painter, MmRect(X, Top, Diameter + SideWidth + 4, 6, d), ReportFont(10, true),
              Qt::AlignLeft | Qt::AlignVCenter, Pie.Title);
    // Negative values count as zero, here and in each share, so the shares stay between 0 and 1
    // and add up to a full circle whenever the total is above zero.
    double total = 0;
    for (const TReportSlice &slice : Pie.Slices)
        total += std::max(0.0, slice.Value);
    const QRectF circle = MmRect(X, Top + 8, Diameter, Diameter, d);
    // Qt measures pie angles in sixteenths of a degree, counterclockwise from three o'clock. 90 *
    // 16 is twelve o'clock, and the negative spans below make the slices run clockwise.
    double start = 90 * 16;
    int colour = 0;
    double y = Top + 10;
    for (const TReportSlice &slice : Pie.Slices) {
        // The colour moves on for a slice without a share too, so a slice's colour depends on its
        // position alone; the ninth slice takes the first colour again.
        const QColor fill = SliceColours[colour++ % std::size(SliceColours)];
        const double share = total > 0 ? std::max(0.0, slice.Value) / total : 0;
        Painter.fillRect(MmRect(sideX, y + 1, 3.5, 3.5, d), fill);
        // Each percentage is rounded by itself, so the legend need not add up to 100: three equal
        // slices read 33% each.
        PaintText(Painter, MmRect(sideX + 5, y, sideWidth - 5, PieLineMm, d), ReportFont(10, false),
                  Qt::AlignLeft | Qt::AlignVCenter,
                  QStringLiteral("%1%  %2").arg(qRound(share * 100)).arg(slice.Name));
        y += PieLineMm;
        // A slice without a share keeps its legend line, already painted above, but gets no
        // sector; PieBlockHeight counts its line as well.
        if (share <= 0)
            continue;
        // A share of a quarter gives a span of -1440, that is 90 degrees clockwise.
        const double span = -share * 360 * 16;
        Painter.setBrush(fill);
        // A single slice with everything is drawn as an ellipse, since a full-turn pie would also
        // show the radius where it starts and ends.
        if (share >= 1)
            Painter.drawEllipse(circle);
        else
            Painter.drawPie(circle, int(std::lround(start)), int(std::lround(span)));
        // The running angle stays unrounded and is rounded only for drawing, so rounding errors do
        // not build up from slice to slice.
        start += span;
    }
    Painter.setBrush(Qt::NoBrush);
    y += 2;
    // In a side of 48 mm the labels get 26.4 mm and the values 21.6 mm, both set against their
    // right edge; the line over a total spans the values alone.
    const double labelWidth = sideWidth * 0.55;
    for (const TReportFigure &figure : Pie.Figures) {
        if (figure.Total)
            Painter.drawLine(QPointF((sideX + labelWidth) * d, (y + 0.3) * d),
                             QPointF((sideX + sideWidth) * d, (y + 0.3) * d));
        PaintText(Painter, MmRect(sideX, y, labelWidth - 1, PieLineMm, d), ReportFont(10, false),
                  Qt::AlignRight | Qt::AlignVCenter, figure.Label);
        PaintText(Painter, MmRect(sideX + labelWidth, y, sideWidth - labelWidth, PieLineMm, d),
                  ReportFont(10, true), Qt::AlignRight | Qt::AlignVCenter, figure.Value);
        y += PieLineMm;
    }
}

// The question asked when the hook holds no asker. The dialog works on the caller's Printer, so
// what the user chooses there is already set on it when this returns.
TReportPrinterAsker AskByDialog = [](QWidget *Parent, QPrinter &Printer) {
    QPrintDialog dialog(&Printer, Parent);
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange);
    return dialog.exec() == QDialog::Accepted;
};

// The hook is a local static, so it exists from the first use on, whichever of
// SetReportPrinterAsker and PrintReportWithSetup comes first.
THook<TReportPrinterAsker> &PrinterAsker()
{
    static THook<TReportPrinterAsker> hook;
    return hook;
}

} // namespace

// For headings, pies and page breaks this is the final height; for rows and bands the layout
// replaces it with one taken from the wrapped cells.
double ReportItemHeight(const TReportItem &Item)
{
    switch (Item.Kind) {
    case TReportItemKind::Heading:
        return Item.Level == 0 ? HeadingMm : SubHeadingMm;
    case TReportItemKind::Row: {
        // Only explicit line breaks count here: a cell "a\nb\nc" makes the row three lines, 13.8
        // mm, however wide the columns are.
        qsizetype lines = 1;
        for (const QString &cell : Item.Cells)
            lines = std::max(lines, cell.count(QLatin1Char('\n')) + 1);
        return double(lines) * RowLineMm;
    }
    case TReportItemKind::Pie:
        // A pie takes at least 62 mm. A long legend raises that: eight slices and two figures need
        // 10 + 44 + 13 + 2 = 69 mm.
        return std::max(PieMm, PieBlockHeight(Item.Pie, PieDiameterMm));
    case TReportItemKind::Band:
        return BandCaptionMm + double(Item.Band.Rows.size()) * RowLineMm + 2;
    case TReportItemKind::PageBreak:
        return 0;
    }
    return 0;
}

// Fills lines greedily, word by word, measuring the joined text each time. The result has at least
// one line, as splitting an empty text yields one empty paragraph; callers count on that when they
// turn lines into heights.
QStringList WrapReportText(const QString &Text, double Points, bool Bold, double WidthMm)
{
    const QFont font = ReportFont(Points, Bold);
    const QFontMetricsF metrics(font, &MeasuringDevice());
    // A little room for the devices whose glyphs come out wider than the reference's.
    const double room = WidthMm * WrapSlack * ReferenceDotsPerMm;
    auto fits = [&](const QString &Line) { return metrics.horizontalAdvance(Line) <= room; };
    QStringList lines;
    for (const QString &paragraph : Text.split(QLatin1Char('\n'))) {
        QString line;
        for (const QString &word : paragraph.split(QLatin1Char(' '))) {
            const QString joined = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            // An empty word comes from neighbouring spaces. At the start of a line it is accepted
            // and adds nothing, so leading spaces vanish, while double spaces inside a line are
            // kept if they fit.
            if (fits(joined) || (line.isEmpty() && word.isEmpty())) {
                line = joined;
                continue;
            }
            if (!line.isEmpty())
                lines << line;
            line = word;
            // A word wider than the line is broken where it no longer fits.
            while (!fits(line) && line.size() > 1) {
                // The cut starts one character short of the end and stops at 1, so each pass takes
                // at least one character off and the loop ends even when a single character is
                // wider than the room. What is left stays in the line, and the next word may join
                // it.
                qsizetype cut = line.size() - 1;
                while (cut > 1 && !fits(line.left(cut)))
                    --cut;
                lines << line.left(cut);
                line = line.mid(cut);
            }
        }
        lines << line;
    }
    return lines;
}

// Answers one span per column, in order, so callers index it by column. Parts 2, 1 and 1 over a
// width of 100 from 10 give (10, 50), (60, 25) and (85, 25). A negative part counts as zero, and
// when no part is above zero all the widths are 0.
std::vector<std::pair<double, double>> ReportColumnSpans(const std::vector<TReportColumn> &Columns,
                                                         double Left, double Width)
{
    double parts = 0;
    for (const TReportColumn &column : Columns)
        parts += std::max(0.0, column.Part);
    std::vector<std::pair<double, double>> spans;
    double x = Left;
    for (const TReportColumn &column : Columns) {
        const double w = parts > 0 ? Width * std::max(0.0, column.Part) / parts : 0;
        spans.emplace_back(x, w);
        x += w;
    }
    return spans;
}

namespace {

// The result has one entry per column: a missing cell reads as empty text and surplus cells are
// dropped. The 10 points, the bold flag and the gap must match PaintRowCells, or lines wrapped
// here will not fit the boxes painted there. The floor of 1 mm keeps a width to wrap into when a
// column is narrower than the gap.
TReportLayout::TWrappedRow WrapRow(const QStringList &Cells,
                                   const std::vector<TReportColumn> &Columns, double Left,
                                   double Width)
{
    const auto spans = ReportColumnSpans(Columns, Left, Width);
    TReportLayout::TWrappedRow row;
    for (std::size_t c = 0; c < Columns.size(); ++c)
        row.push_back(WrapReportText(Cells.value(qsizetype(c)), 10, Columns[c].Bold,
                                     std::max(1.0, spans[c].second - CellGapMm)));
    return row;
}

// The tallest cell decides: cells of one, three and two lines make a row of 13.8 mm. A row without
// columns still takes one line.
double RowHeight(const TReportLayout::TWrappedRow &Row)
{
    qsizetype lines = 1;
    for (const QStringList &cell : Row)
        lines = std::max(lines, cell.size());
    return double(lines) * RowLineMm;
}

// Each pie in a band occupies a slot of 92 mm, 36 for the circle and 56 for what stands beside it.
// The constructor and PaintPage both subtract this from the table's width.
double PiesWidth(const std::vector<TReportPie> &Pies)
{
    return double(Pies.size()) * (BandPieDiameterMm + PieSideMm);
}

} // namespace

// Holds a reference to Report, not a copy, so the report must outlive the layout and keep its
// items unchanged: the pages, heights and wrapped cells are worked out here once and refer to
// items by index.
TReportLayout::TReportLayout(const TReport &Report, QSizeF AreaMm) : FReport(Report), FArea(AreaMm)
{
    const auto &items = Report.Items;
    const double width = AreaMm.width();
    // Each item's wrapped cells and height.
    for (const TReportItem &item : items) {
        // Every item adds one entry to the heights and one to the wrapped cells, page breaks and
        // headings included (their list is empty), which keeps both in step with the report's item
        // indexes.
        std::vector<TWrappedRow> wrapped;
        double height = ReportItemHeight(item);
        if (item.Kind == TReportItemKind::Row) {
            wrapped.push_back(WrapRow(item.Cells, Report.Columns, Report.RowIndentMm,
                                      width - Report.RowIndentMm));
            height = RowHeight(wrapped.back());
            // The 0.6 mm is the 0.3 above the picture that PaintPage leaves, and the same below
            // it.
            if (!item.Picture.isEmpty())
                height = std::max(height, Report.PictureMm + 0.6);
        } else if (item.Kind == TReportItemKind::Band) {
            const TReportBand &band = item.Band;
            // The pies stand right of the band's table, so their slots come off the width its
            // cells wrap into.
            const double tableWidth = width - Report.RowIndentMm - PiesWidth(band.Pies);
            double table = 0;
            for (const QStringList &cells : band.Rows) {
                wrapped.push_back(WrapRow(cells, band.Columns, Report.RowIndentMm, tableWidth));
                table += RowHeight(wrapped.back());
            }
            double pies = 0;
            for (const TReportPie &pie : band.Pies)
                pies = std::max(pies, PieBlockHeight(pie, BandPieDiameterMm));
            // Table and pies lie side by side under the caption, so only the taller one counts: a
            // table of 18.4 mm beside a pie of 46 mm gives 8 + 46 + 2 = 56 mm.
            height = BandCaptionMm + std::max(table, pies) + 2;
        }
        FHeights.push_back(height);
        FWrapped.push_back(std::move(wrapped));
    }

    // Items start at 12 mm, or at 18 mm under column captions, on each page alike; PaintPage draws
    // the captions into that reserved strip.
    const double top = ReportHeaderMm + (Report.HasColumnCaptions() ? ReportCaptionsMm : 0);
    // The room for items ends above the footer. With an area 271.6 mm high that is 263.6 mm. On a
    // tiny area the bottom is still put 1 mm below the top.
    const double bottom = std::max(top + 1, AreaMm.height() - ReportFooterMm);
    // The first page exists before any item is placed, so even a report without items has one page
    // and FPages.back() is valid below.
    FPages.emplace_back();
    double y = top;
    // The heading of the outermost group the items belong to, repeated atop each page its
    // group runs on to when the report asks for it.
    int group = -1;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const TReportItem &item = items[i];
        if (item.Kind == TReportItemKind::PageBreak) {
            // A break on a page with nothing on it yet is passed over, so two breaks in a row
            // start one new page, not two.
            if (!FPages.back().empty()) {
                FPages.emplace_back();
                y = top;
            }
            // After a forced break no heading is repeated until the next outermost heading sets
            // the group again.
            group = -1;
            continue;
        }
        if (item.Kind == TReportItemKind::Heading && item.Level == 0)
            group = int(i);
        // The room asked for before the item is placed; it may exceed the item's own height. A
        // main heading of 8 mm before a one-line row asks for 12.6 mm. Only the one item after the
        // heading is looked at.
        double needed = FHeights[i];
        // A heading stays with the first item of its group.
        if (item.Kind == TReportItemKind::Heading && i + 1 < items.size() &&
            items[i + 1].Kind != TReportItemKind::PageBreak)
            needed += FHeights[i + 1];
        // The test for a page that already holds something matters for an item taller than a page:
        // it is placed whole at the top instead of opening page after page.
        if (y + needed > bottom && !FPages.back().empty()) {
            FPages.emplace_back();
            y = top;
            // The heading that itself caused the new page is left out here, since it is placed
            // just below; otherwise it would stand there twice.
            if (Report.RepeatHeadings && group >= 0 && group != int(i)) {
                FPages.back().push_back({group, y});
                y += FHeights[std::size_t(group)];
            }
        }
        // The repeated heading has already moved y down, so the item lands beneath it.
        FPages.back().push_back({int(i), y});
        y += FHeights[i];
    }
}

// A group heading repeated on several pages is listed on each of them. A page out of range throws,
// unlike in PaintPage, which then paints nothing.
std::vector<int> TReportLayout::ItemsOf(int Page) const
{
    std::vector<int> items;
    for (const TPlaced &placed : FPages.at(std::size_t(Page)))
        items.push_back(placed.Item);
    return items;
}

// The vertical step per line is the same RowLineMm that RowHeight multiplies by, so the lines fill
// exactly the height the layout set aside. Short cells start at the row's top and leave their
// lower lines blank.
void TReportLayout::PaintRowCells(QPainter &Painter, const TWrappedRow &Row,
                                  const std::vector<TReportColumn> &Columns, double Left,
                                  double Width, double Top, double DotsPerMm) const
{
    const auto spans = ReportColumnSpans(Columns, Left, Width);
    for (std::size_t c = 0; c < Columns.size() && c < Row.size(); ++c) {
        const QStringList &lines = Row[c];
        const Qt::Alignment align =
            (Columns[c].Align == TReportAlign::Right ? Qt::AlignRight : Qt::AlignLeft) |
            Qt::AlignVCenter;
        for (qsizetype l = 0; l < lines.size(); ++l)
            PaintText(Painter,
                      MmRect(spans[c].first, Top + double(l) * RowLineMm,
                             std::max(0.0, spans[c].second - CellGapMm), RowLineMm, DotsPerMm),
                      ReportFont(10, Columns[c].Bold), align, lines.at(l));
    }
}

void TReportLayout::PaintPage(QPainter &Painter, int Page, double DotsPerMm) const
{
    if (Page < 0 || Page >= PageCount())
        return;
    const double d = DotsPerMm;
    const double width = FArea.width();
    auto rect = [d](double x, double y, double w, double h) { return MmRect(x, y, w, h, d); };
    auto text = [&](const QRectF &Box, const QFont &Font, int Flags, const QString &Text) {
        PaintText(Painter, Box, Font, Flags, Text);
    };
    // Paired with the restore at the end: the pen, brush and hints set here do not reach the
    // caller's painter, which PaintReport uses for one page after another.
    Painter.save();
    Painter.setRenderHint(QPainter::Antialiasing);
    Painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Lines are a quarter of a millimetre thick but at least one dot: about 5.9 dots at 600 dots
    // per inch, and 1 instead of 0.94 at 96.
    Painter.setPen(QPen(Qt::black, std::max(1.0, 0.25 * d)));

    // Page header: the printing date and time, the title, a line under them.
    text(rect(0, 0, width * 0.4, ReportHeaderMm - 3), ReportFont(8, false),
         Qt::AlignLeft | Qt::AlignBottom,
         QLocale().toString(FReport.Printed, QLocale::ShortFormat));
    text(rect(width * 0.4, 0, width * 0.6, ReportHeaderMm - 3), ReportFont(12, true),
         Qt::AlignRight | Qt::AlignBottom, FReport.Title);
    Painter.drawLine(QPointF(0, (ReportHeaderMm - 2) * d),
                     QPointF(width * d, (ReportHeaderMm - 2) * d));

    const auto &columns = FReport.Columns;
    const double rowsLeft = FReport.RowIndentMm;
    const double rowsWidth = width - FReport.RowIndentMm;
    // The same condition under which the constructor moved the items down by ReportCaptionsMm; if
    // the two differed, captions would be painted over the first item.
    if (FReport.HasColumnCaptions()) {
        const auto spans = ReportColumnSpans(columns, rowsLeft, rowsWidth);
        for (std::size_t c = 0; c < columns.size(); ++c)
            text(rect(spans[c].first, ReportHeaderMm, std::max(0.0, spans[c].second - CellGapMm),
                      ReportCaptionsMm - 1),
                 ReportFont(9, true),
                 (columns[c].Align == TReportAlign::Right ? Qt::AlignRight : Qt::AlignLeft) |
                     Qt::AlignVCenter,
                 columns[c].Caption);
        const double y = (ReportHeaderMm + ReportCaptionsMm - 0.5) * d;
        Painter.drawLine(QPointF(rowsLeft * d, y), QPointF(width * d, y));
    }

    for (const TPlaced &placed : FPages[std::size_t(Page)]) {
        const TReportItem &item = FReport.Items[std::size_t(placed.Item)];
        const double height = FHeights[std::size_t(placed.Item)];
        const auto &wrapped = FWrapped[std::size_t(placed.Item)];
        switch (item.Kind) {
        case TReportItemKind::Heading: {
            // Works out to 4 mm per level: 0 for level 0, 4 for level 1, 8 for level 2.
            const double indent = HeadingIndentMm * (item.Level + 1) - HeadingIndentMm;
            text(rect(indent, placed.Top, width - indent, height),
                 ReportFont(item.Level == 0 ? 11 : 10, true), Qt::AlignLeft | Qt::AlignVCenter,
                 item.Cells.value(0));
            break;
        }
        case TReportItemKind::Row:
            if (!item.Picture.isEmpty() && FReport.PictureMm > 0) {
                const QImage picture = QImage::fromData(item.Picture);
                // Picture data that cannot be decoded leaves the row's text as it is, just without
                // a picture; the height set aside for it remains.
                if (!picture.isNull()) {
                    const double side = FReport.PictureMm;
                    // Fitted into a square while keeping its proportions, then centred: a picture
                    // of 64 by 32 pixels in a 10 mm square becomes 10 by 5 mm and sits 2.5 mm
                    // lower.
                    QSizeF size =
                        QSizeF(picture.size()).scaled(QSizeF(side, side), Qt::KeepAspectRatio);
                    // The picture goes into the indent left of the rows, ending 1.5 mm before
                    // them. With an indent of 12 and a side of 10 it starts at 0.5; a smaller
                    // indent does not push it past the left edge.
                    const double x = std::max(0.0, rowsLeft - side - 1.5);
                    Painter.drawImage(rect(x + (side - size.width()) / 2,
                                           placed.Top + 0.3 + (side - size.height()) / 2,
                                           size.width(), size.height()),
                                      picture);
                }
            }
            if (!wrapped.empty())
                PaintRowCells(Painter, wrapped.front(), columns, rowsLeft, rowsWidth, placed.Top,
                              d);
            break;
        // The width beside the pie is what the row leaves, held between 48 and 112 mm: rows 184.6
        // mm wide leave 130.6, which becomes 112.
        case TReportItemKind::Pie:
            // A pie alone on its line has room for long figures beside it.
            PaintPie(Painter, item.Pie, rowsLeft, placed.Top, PieDiameterMm,
                     std::clamp(rowsWidth - PieDiameterMm - 6, PieSideMm - 8, 2 * PieSideMm), d);
            break;
        case TReportItemKind::Band: {
            const TReportBand &band = item.Band;
            // The bar spans the whole area, while the table under it starts at the row indent.
            const QRectF bar = rect(0, placed.Top + 0.5, width, BandCaptionMm - 1.5);
            Painter.fillRect(bar, QColor(0xd9, 0xd9, 0xd9));
            text(rect(HeadingIndentMm, placed.Top + 0.5, width - HeadingIndentMm,
                      BandCaptionMm - 1.5),
                 ReportFont(12, true), Qt::AlignLeft | Qt::AlignVCenter, band.Caption);
            double y = placed.Top + BandCaptionMm;
            // Must equal the table width used by the constructor, because the cells were wrapped
            // for it.
            const double tableWidth = rowsWidth - PiesWidth(band.Pies);
            for (const TWrappedRow &row : wrapped) {
                PaintRowCells(Painter, row, band.Columns, rowsLeft, tableWidth, y, d);
                y += RowHeight(row);
            }
            // The slots are counted back from the right edge. In each, 2 mm of gap, the 36 mm
            // circle, 6 mm of gap and 48 mm of legend add up to the 92 mm, so the last legend ends
            // at the area's edge.
            double x = width - PiesWidth(band.Pies);
            for (const TReportPie &pie : band.Pies) {
                PaintPie(Painter, pie, x + 2, placed.Top + BandCaptionMm, BandPieDiameterMm,
                         PieSideMm - 8, d);
                x += BandPieDiameterMm + PieSideMm;
            }
            break;
        }
        // The constructor never places a page break on a page; the case only completes the switch.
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
    // Whole millimetres absorb small differences in how a size is stated: 215.9 by 279.4 is
    // compared as 216 by 279. Width and height are not swapped, so the size has to be given as the
    // paper's own, with the orientation kept apart.
    const QSize wanted(int(std::lround(SizeMm.width())), int(std::lround(SizeMm.height())));
    for (int id = 0; id <= int(QPageSize::LastPageSize); ++id) {
        const auto pageId = QPageSize::PageSizeId(id);
        // Custom names no fixed size, so there is nothing to compare with.
        if (pageId == QPageSize::Custom)
            continue;
        const QSizeF size = QPageSize::size(pageId, QPageSize::Millimeter);
        if (QSize(int(std::lround(size.width())), int(std::lround(size.height()))) == wanted)
            return QPageSize(pageId);
    }
    return QPageSize(SizeMm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
}

// Starts from A4 portrait and lets each later source override it: first the default printer's
// paper, then the saved setup. Without a default printer or a saved section the earlier value
// stands.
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
    // Lengths are stored as whole tenths of a millimetre, so 2100 reads as 210 mm. A missing value
    // reads as 0 and leaves the paper chosen above in place.
    const double width = state.readInteger(QStringLiteral("Width"), 0) / 10.0;
    const double height = state.readInteger(QStringLiteral("Height"), 0) / 10.0;
    if (width > 0 && height > 0)
        layout.setPageSize(PaperForArea(QSizeF(width, height)));
    layout.setOrientation(state.readBool(QStringLiteral("Landscape")) ? QPageLayout::Landscape
                                                                      : QPageLayout::Portrait);
    const auto margin = [&](const char *Name, double Default) {
        return state.readInteger(QString::fromLatin1(Name), qRound(Default * 10)) / 10.0;
    };
    // Margins are set after paper and orientation, because QPageLayout checks them against the
    // page it has at that moment and refuses margins that do not fit it.
    layout.setMargins(QMarginsF(margin("Left", MarginMm), margin("Top", MarginMm),
                                margin("Right", MarginMm), margin("Bottom", MarginMm)));
    return layout;
}

// The counterpart of the reading in ReportPageLayout: same keys, same tenths of a millimetre. The
// paper's size is written unrotated with the orientation beside it, so A4 is stored as 2100 by
// 2970 in landscape too.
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

// The printer only carries the page layout into the dialog and back; nothing is painted on it.
// Cancelling returns before the save, so the stored setup stays as it was.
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
    // Read from the device, so the page layout must be set before the call. A4 with margins of
    // 12.7 mm gives an area of 184.6 by 271.6 mm.
    const QPageLayout layout = Device.pageLayout();
    const QRectF area = layout.paintRect(QPageLayout::Millimeter);
    const TReportLayout pages(Report, area.size());
    QPainter painter;
    if (!painter.begin(&Device))
        return false;
    // The painter's origin is the page's paintable area on printers and PDF writers alike.
    const double dotsPerMm = Device.logicalDpiX() / 25.4;
    for (int page = 0; page < pages.PageCount(); ++page) {
        // Beginning to paint already opens the first page; asking for a new one before page 0
        // would put a blank sheet in front.
        if (page > 0 && !Device.newPage())
            return false;
        pages.PaintPage(painter, page, dotsPerMm);
    }
    // Ending the painter here rather than in its destructor lets a failure to finish the output
    // reach the caller.
    return painter.end();
}

bool SaveReport(const TReport &Report, const QString &File, TReportFileFormat Format,
                QString &Error)
{
    // QSaveFile writes to a temporary file and puts it in File's place only on commit, so every
    // early return below leaves an existing file as it was.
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
        // The resolution affects only how finely the PDF is drawn, about 23.6 dots per millimetre;
        // page breaks and wrapping are worked out in millimetres and do not change with it.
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
    // The results of the writes above are not looked at one by one: QSaveFile remembers a failed
    // write and then refuses the commit, so the error surfaces here.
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
    // Comes before the printer is made and the user is asked, so an empty report brings up no
    // dialog.
    if (Report.IsEmpty())
        return TPrintOutcome::Empty;
    QPrinter printer(QPrinter::HighResolution);
    // Put on before the question, so the dialog opens with the kept page. Changes made there apply
    // to this print run alone, as nothing here saves them; PaintReport lays the pages out from the
    // printer as the user left it.
    SetupReportPage(printer);
    printer.setDocName(Report.Title);
    // Held by value while it runs, so replacing the hook from inside the question does not destroy
    // the function being called. An empty one means the print dialog.
    const TReportPrinterAsker asker = PrinterAsker().Get();
    // The setup's answer: confirmed or cancelled; only a confirmed setup prints.
    const bool confirmed = asker ? asker(Parent, printer) : AskByDialog(Parent, printer);
    if (!confirmed)
        return TPrintOutcome::Cancelled;
    return PaintReport(Report, printer) ? TPrintOutcome::Printed : TPrintOutcome::Failed;
}

} // namespace nw
