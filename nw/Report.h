#pragma once
// A printed report as data, without a display: a title, the columns of its rows, and its
// items in order (headings that open a group, rows of cells with an optional small picture,
// pies of named figures with their figures beside them, bands that set a table beside pies
// under a shaded caption, page breaks). Cells wrap at word boundaries to their column's width. The
// report engine of the widgets library lays such a report out on the pages of a printer, a PDF file
// or the preview window; the exports here write it as plain text and as CSV. The zoom rules of the
// preview window stand here too, as plain functions.
//
// A report is a value: any thread may build one, and hand it to the main thread to print.

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <vector>

namespace nw {

enum class TReportAlign { Left, Right };

struct TReportColumn
{
    QString Caption; // printed above the rows on each page when any column has one
    double Part = 1; // the column's share of the line, against the other columns' parts
    TReportAlign Align = TReportAlign::Left;
    bool Bold = false;
};

struct TReportSlice
{
    QString Name;
    double Value = 0;
};

// A figure printed beside a pie: its label and its value's text; a total is set under a line.
struct TReportFigure
{
    QString Label;
    QString Value;
    bool Total = false;
};

struct TReportPie
{
    QString Title;
    std::vector<TReportSlice> Slices;   // slices of no value or less are not drawn
    std::vector<TReportFigure> Figures; // printed right of the pie
};

// A block printed as one: a shaded caption across the line, under it a table of its own
// columns at the left and its pies side by side at the right (across the line without rows).
struct TReportBand
{
    QString Caption;
    std::vector<TReportColumn> Columns;
    std::vector<QStringList> Rows;
    std::vector<TReportPie> Pies;
};

enum class TReportItemKind { Heading, Row, Pie, Band, PageBreak };

struct TReportItem
{
    TReportItemKind Kind = TReportItemKind::Row;
    // A heading's text in Cells[0]; a row's cells, one per column ("\n" breaks a cell's lines).
    QStringList Cells;
    int Level = 0; // headings: 0 the outermost group; rows: indented under their heading
    TReportPie Pie;
    TReportBand Band;
    // A row's picture (an image file's bytes: PNG, BMP, SVG...), printed in a square of
    // TReport::PictureMm left of its first cell.
    QByteArray Picture;
};

class TReport
{
public:
    QString Title;
    QDateTime Printed = QDateTime::currentDateTime();
    std::vector<TReportColumn> Columns;
    std::vector<TReportItem> Items;
    // Rows are indented this far (millimetres) past the left margin.
    double RowIndentMm = 24;
    // The side of the square a row's picture is printed in, inside the rows' indent; a row is
    // at least this tall when it has a picture.
    double PictureMm = 0;
    // Whether a group's outermost heading is printed again atop each further page its items
    // run on to.
    bool RepeatHeadings = false;

    void AddHeading(const QString &Text, int Level = 0);
    void AddRow(const QStringList &Cells);
    void AddPie(const TReportPie &Pie);
    void AddBand(const TReportBand &Band);
    // A row with a picture.
    void AddRow(const QStringList &Cells, const QByteArray &Picture);
    void AddPageBreak();
    // Whether it holds nothing to print but its title.
    bool IsEmpty() const;
    bool HasColumnCaptions() const;
};

// The report as plain text: the title, the printing date, a blank line, then each heading on
// a line of its own (a blank line before each outer one) and each row with its columns padded
// to the widest cell of the column (right-aligned columns padded on the left), a cell's further
// lines under it; a pie as its title and one line per slice with its value and share.
QString ReportToText(const TReport &Report);

// The report as CSV (RFC 4180, CRLF): a first line of the column captions when there are any;
// one record per row, with the heading of its group (the innermost) as a first field when the
// report has headings; pies as one record per slice (pie title, slice name, value) and one per
// figure (pie title, label, value text); a band's rows with its caption as the group.
QString ReportToCsv(const TReport &Report);

// The preview's zoom, in per cent of the page's real size.
inline constexpr int MinZoom = 2;
inline constexpr int MaxZoom = 2000;
inline constexpr int ZoomStep = 10;
// A saved zoom of this value means "fit the whole page".
inline constexpr int FitPageZoom = 2;
int ZoomedIn(int Zoom);  // + 10, not past MaxZoom
int ZoomedOut(int Zoom); // - 10 while above 10, else unchanged
bool CanZoomIn(int Zoom);
bool CanZoomOut(int Zoom);

// Adds Extension (with its dot) to the file name part of Path when that has no dot; a dot in
// a folder's name does not count.
QString WithDefaultExtension(const QString &Path, const QString &Extension);

} // namespace nw
