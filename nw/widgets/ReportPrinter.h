#pragma once
// The report engine: a report (nw/Report.h) laid out on pages and painted on any paint device
// (a printer, a PDF file, the preview window's page), the page setup every report is printed
// with, and the printing protocol (a printer setup the user confirms, or nothing is printed).
//
// The layout is computed in millimetres from fixed line heights and from text widths measured
// on one reference resolution, so that a report breaks into the same pages and its cells wrap
// into the same lines on the screen, on paper and in a PDF file. Main thread.

#include "nw/Report.h"

#include <QtGui/QPageLayout>
#include <QtGui/QPageSize>
#include <functional>
#include <vector>

class QPagedPaintDevice;
class QPainter;
class QPrinter;
class QWidget;

namespace nw {

// Where a report's items fall on its pages.
class TReportLayout
{
public:
    // Lays Report out on pages whose printable area is AreaMm (width, height in millimetres).
    TReportLayout(const TReport &Report, QSizeF AreaMm);

    int PageCount() const { return int(FPages.size()); }
    QSizeF AreaMm() const { return FArea; }
    // Paints page Page (from 0) with the area's top left corner at the painter's origin;
    // DotsPerMm is the painter's device's resolution (fonts take theirs from the device).
    void PaintPage(QPainter &Painter, int Page, double DotsPerMm) const;
    // The items of a page, by their index in the report (tests read the breaks).
    std::vector<int> ItemsOf(int Page) const;

    // Millimetres item Item takes (a row: its tallest cell's wrapped lines).
    double ItemHeight(int Item) const { return FHeights.at(std::size_t(Item)); }
    // The lines a row's cells wrap into (a row item's one row, a band's rows); per row, per
    // column.
    using TWrappedRow = std::vector<QStringList>;
    const std::vector<TWrappedRow> &WrappedRows(int Item) const
    {
        return FWrapped.at(std::size_t(Item));
    }

private:
    struct TPlaced
    {
        int Item;
        double Top; // mm below the area's top
    };
    void PaintRowCells(QPainter &Painter, const TWrappedRow &Row,
                       const std::vector<TReportColumn> &Columns, double Left, double Width,
                       double Top, double DotsPerMm) const;
    const TReport &FReport;
    QSizeF FArea;
    std::vector<double> FHeights;
    std::vector<std::vector<TWrappedRow>> FWrapped;
    std::vector<std::vector<TPlaced>> FPages;
};

// Millimetres each kind of item takes before its cells wrap (a row per line of its tallest
// cell).
double ReportItemHeight(const TReportItem &Item);

// Text broken into the lines that fit WidthMm in the report font of Points (at word
// boundaries; a word wider than the line by characters); "\n" always breaks.
QStringList WrapReportText(const QString &Text, double Points, bool Bold, double WidthMm);
// The x positions and widths (mm) of Columns sharing Width from Left.
std::vector<std::pair<double, double>> ReportColumnSpans(const std::vector<TReportColumn> &Columns,
                                                         double Left, double Width);
inline constexpr double ReportHeaderMm = 12;
inline constexpr double ReportFooterMm = 8;
inline constexpr double ReportCaptionsMm = 6;

// The standard paper whose size is SizeMm (to a millimetre), tried in the order of Qt's page
// sizes; else a custom paper of exactly SizeMm.
QPageSize PaperForArea(QSizeF SizeMm);

// The page every report is printed on: the page setup the user last confirmed (kept in the
// registry section "Print\PageSetup"), else the default printer's page (its paper found from
// its size), else A4 portrait; margins of 12.7 mm unless the setup chose others.
QPageLayout ReportPageLayout();
void SaveReportPageLayout(const QPageLayout &Layout);
// Puts ReportPageLayout on Printer.
void SetupReportPage(QPrinter &Printer);
// The page setup dialog on the report page; on OK the page is kept. True on OK.
bool RunReportPageSetup(QWidget *Parent);

// Paints every page of Report on Device (a printer or a PDF writer) whose page layout is set.
// False when the device cannot be painted on (a file that cannot be written).
bool PaintReport(const TReport &Report, QPagedPaintDevice &Device);

enum class TReportFileFormat { Pdf, Text, Csv };
// Writes Report to File in Format (PDF on the report page); False with Error set when the file
// cannot be written.
bool SaveReport(const TReport &Report, const QString &File, TReportFileFormat Format,
                QString &Error);

// The printer setup of the printing protocol: answers whether the user confirmed it, having
// set Printer. Programs show the print dialog; tests install their own. Answers the one it
// replaces.
using TReportPrinterAsker = std::function<bool(QWidget *Parent, QPrinter &Printer)>;
TReportPrinterAsker SetReportPrinterAsker(TReportPrinterAsker Asker);

enum class TPrintOutcome { Printed, Cancelled, Empty, Failed };
// The printing protocol: nothing for an empty report; otherwise the printer setup on the
// report page, and the report printed only when the user confirmed it.
TPrintOutcome PrintReportWithSetup(QWidget *Parent, const TReport &Report);

} // namespace nw
