/*
 * Collects a report as a list of items and writes it as aligned plain text or as CSV. The Add
 * methods append one item each, and both exports walk Items in that order, so a heading applies to
 * the rows added after it. The text export measures the rows first and then prints, because
 * padding needs the final column widths; the CSV export first looks for headings, because they
 * decide whether rows get a group field. Small rules for the preview zoom and for file names
 * follow at the end.
 */
#include "nw/Report.h"

#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <algorithm>

namespace nw {

void TReport::AddHeading(const QString &Text, int Level)
{
    TReportItem item;
    item.Kind = TReportItemKind::Heading;
    item.Cells = {Text};
    item.Level = Level;
    Items.push_back(std::move(item));
}

void TReport::AddRow(const QStringList &Cells)
{
    // Kind keeps its default, Row.
    TReportItem item;
    item.Cells = Cells;
    Items.push_back(std::move(item));
}

void TReport::AddPie(const TReportPie &Pie)
{
    TReportItem item;
    item.Kind = TReportItemKind::Pie;
    item.Pie = Pie;
    Items.push_back(std::move(item));
}

void TReport::AddRow(const QStringList &Cells, const QByteArray &Picture)
{
    AddRow(Cells);
    // Relies on the call above having appended the row as the last item.
    Items.back().Picture = Picture;
}

void TReport::AddBand(const TReportBand &Band)
{
    TReportItem item;
    item.Kind = TReportItemKind::Band;
    item.Band = Band;
    Items.push_back(std::move(item));
}

void TReport::AddPageBreak()
{
    TReportItem item;
    item.Kind = TReportItemKind::PageBreak;
    Items.push_back(std::move(item));
}

bool TReport::IsEmpty() const
{
    // A report without items counts as empty too, while a heading alone makes it non-empty. Title
    // and column captions are not looked at.
    return std::all_of(Items.begin(), Items.end(), [](const TReportItem &item) {
        return item.Kind == TReportItemKind::PageBreak;
    });
}

bool TReport::HasColumnCaptions() const
{
    return std::any_of(Columns.begin(), Columns.end(),
                       [](const TReportColumn &column) { return !column.Caption.isEmpty(); });
}

namespace {

QString Cell(const QStringList &Cells, qsizetype Index)
{
    // Rows may have fewer cells than the report has columns; the missing ones read as empty. Index
    // must not be negative.
    return Index < Cells.size() ? Cells.at(Index) : QString();
}

qsizetype ColumnCount(const TReport &Report)
{
    // The longest row counts as well as the declared columns: with two columns and a row of four
    // cells the answer is 4. Cells of headings and bands are left out, since they are not set in
    // these columns.
    qsizetype count = qsizetype(Report.Columns.size());
    for (const TReportItem &item : Report.Items)
        if (item.Kind == TReportItemKind::Row)
            count = std::max(count, item.Cells.size());
    return count;
}

double Share(const TReportPie &Pie, const TReportSlice &Slice)
{
    // Negative values count as zero in both the total and the share, so values 3, 1 and -2 give a
    // total of 4 and shares of 75, 25 and 0. A total of zero yields 0 instead of a division by
    // zero.
    double total = 0;
    for (const TReportSlice &slice : Pie.Slices)
        total += std::max(0.0, slice.Value);
    return total > 0 ? std::max(0.0, Slice.Value) * 100 / total : 0;
}

QString Figure(double Value)
{
    // The C locale keeps the decimal point independent of the user's settings, which CSV needs
    // since a decimal comma would force quoting. Fifteen significant digits hide binary rounding:
    // 0.1 + 0.2 is written as 0.3.
    return QLocale::c().toString(Value, 'g', 15);
}

QString CsvField(const QString &Text)
{
    if (!Text.contains(QLatin1Char(',')) && !Text.contains(QLatin1Char('"')) &&
        !Text.contains(QLatin1Char('\n')) && !Text.contains(QLatin1Char('\r')))
        return Text;
    QString quoted = Text;
    // Inner quotes are doubled before the outer ones are added, so 5" disk becomes "5"" disk". In
    // the other order the enclosing quotes would be doubled too.
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

QString ReportToText(const TReport &Report)
{
    const qsizetype columns = ColumnCount(Report);
    std::vector<qsizetype> widths(std::size_t(columns), 0);
    // A cell counts with its longest line, not its whole length: "ab\nabcd" needs a width of 4.
    auto measure = [&](const QStringList &Cells) {
        for (qsizetype c = 0; c < columns; ++c)
            for (const QString &line : Cell(Cells, c).split(QLatin1Char('\n')))
                widths[std::size_t(c)] = std::max(widths[std::size_t(c)], line.size());
    };
    QStringList captions;
    for (const TReportColumn &column : Report.Columns)
        captions << column.Caption;
    // Captions widen the columns only when they are printed.
    if (Report.HasColumnCaptions())
        measure(captions);
    for (const TReportItem &item : Report.Items)
        if (item.Kind == TReportItemKind::Row)
            measure(item.Cells);

    // Cells past the declared columns have no alignment of their own and go left.
    auto alignOf = [&](qsizetype c) {
        return c < qsizetype(Report.Columns.size()) ? Report.Columns[std::size_t(c)].Align
                                                    : TReportAlign::Left;
    };
    QStringList out;
    // Prints one row over as many lines as its tallest cell has. For the cells "a\nb" and "c" that
    // is two lines, the second with "b" and a blank second column. The widths must be measured
    // before this is called.
    auto row = [&](const QStringList &Cells, const QString &Indent) {
        qsizetype lines = 1;
        for (qsizetype c = 0; c < columns; ++c)
            lines = std::max(lines, Cell(Cells, c).split(QLatin1Char('\n')).size());
        for (qsizetype l = 0; l < lines; ++l) {
            QStringList parts;
            for (qsizetype c = 0; c < columns; ++c) {
                const QStringList cellLines = Cell(Cells, c).split(QLatin1Char('\n'));
                const QString text = l < cellLines.size() ? cellLines.at(l) : QString();
                const int width = int(widths[std::size_t(c)]);
                parts << (alignOf(c) == TReportAlign::Right ? text.rightJustified(width)
                                                            : text.leftJustified(width));
            }
            QString line = Indent + parts.join(QLatin1String("  "));
            // Padding of the last columns would leave trailing blanks; a line without any text
            // becomes empty, indent included.
            while (line.endsWith(QLatin1Char(' ')))
                line.chop(1);
            out << line;
        }
    };

    auto pie = [&](const TReportPie &Pie) {
        out << Pie.Title;
        // Each share is rounded by itself, so the printed percentages need not add up to 100:
        // three equal slices show 33 each.
        for (const TReportSlice &slice : Pie.Slices)
            out << QStringLiteral("    %1: %2 (%3%)")
                       .arg(slice.Name, Figure(slice.Value))
                       .arg(qRound(Share(Pie, slice)));
        for (const TReportFigure &figure : Pie.Figures)
            out << QStringLiteral("    %1 %2").arg(figure.Label, figure.Value);
    };
    out << Report.Title << QLocale::c().toString(Report.Printed, QLatin1String("yyyy-MM-dd HH:mm"))
        << QString();
    if (Report.HasColumnCaptions())
        row(captions, QString());
    bool first = true;
    for (const TReportItem &item : Report.Items) {
        switch (item.Kind) {
        case TReportItemKind::Heading:
            // The blank line after the printing date already sets off the first item, so a heading
            // in that place adds none.
            if (item.Level == 0 && !first)
                out << QString();
            out << QString(item.Level * 2, QLatin1Char(' ')) + Cell(item.Cells, 0);
            break;
        case TReportItemKind::Row:
            row(item.Cells, QStringLiteral("    "));
            break;
        case TReportItemKind::Pie:
            pie(item.Pie);
            break;
        case TReportItemKind::Band: {
            out << item.Band.Caption;
            for (const QStringList &cells : item.Band.Rows) {
                QStringList line;
                // Band rows are not padded into columns, so a line break inside a cell becomes a
                // blank to keep each row on one line. The copy is needed because replace changes
                // the string in place.
                for (const QString &cell : cells)
                    line << QString(cell).replace(QLatin1Char('\n'), QLatin1Char(' '));
                out << QStringLiteral("    ") + line.join(QLatin1String("  "));
            }
            for (const TReportPie &each : item.Band.Pies)
                pie(each);
            break;
        }
        case TReportItemKind::PageBreak:
            break;
        }
        first = false;
    }
    return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString ReportToCsv(const TReport &Report)
{
    // Settled before the first record, so that rows ahead of the first heading also get the group
    // field, empty, and their cells stay in the same positions as those of later rows.
    const bool grouped =
        std::any_of(Report.Items.begin(), Report.Items.end(),
                    [](const TReportItem &item) { return item.Kind == TReportItemKind::Heading; });
    QStringList records;
    auto record = [&](const QStringList &Fields) {
        QStringList quoted;
        for (const QString &field : Fields)
            quoted << CsvField(field);
        records << quoted.join(QLatin1Char(','));
    };
    if (Report.HasColumnCaptions()) {
        QStringList captions;
        // An empty caption over the group field keeps the other captions above their own cells.
        if (grouped)
            captions << QString();
        for (const TReportColumn &column : Report.Columns)
            captions << column.Caption;
        record(captions);
    }
    // Pie records start with the pie's title whether or not the report is grouped.
    auto pie = [&](const TReportPie &Pie) {
        for (const TReportSlice &slice : Pie.Slices)
            record({Pie.Title, slice.Name, Figure(slice.Value)});
        for (const TReportFigure &figure : Pie.Figures)
            record({Pie.Title, figure.Label, figure.Value});
    };
    QString group;
    for (const TReportItem &item : Report.Items) {
        switch (item.Kind) {
        case TReportItemKind::Heading:
            // Level is ignored and the latest heading wins: after "A" at level 0 and "B" at level
            // 1, rows carry "B".
            group = Cell(item.Cells, 0);
            break;
        case TReportItemKind::Row:
            // The record has just the cells the row has; short rows are not filled up to the
            // column count.
            record(grouped ? QStringList{group} + item.Cells : item.Cells);
            break;
        case TReportItemKind::Pie:
            pie(item.Pie);
            break;
        case TReportItemKind::Band:
            // The caption takes the place of the group and is written even when the report has no
            // headings.
            for (const QStringList &cells : item.Band.Rows)
                record(QStringList{item.Band.Caption} + cells);
            for (const TReportPie &each : item.Band.Pies)
                pie(each);
            break;
        case TReportItemKind::PageBreak:
            break;
        }
    }
    // The last record ends with a line break as well, but a report without records gives an empty
    // string, not a lone break.
    return records.isEmpty() ? QString() : records.join(QLatin1String("\r\n")) + "\r\n";
}

int ZoomedIn(int Zoom)
{
    // The last step is cut short: 1995 becomes 2000, where CanZoomIn turns false.
    return std::min(Zoom + ZoomStep, MaxZoom);
}

int ZoomedOut(int Zoom)
{
    return Zoom > ZoomStep ? Zoom - ZoomStep : Zoom;
}

bool CanZoomIn(int Zoom)
{
    return Zoom < MaxZoom;
}

bool CanZoomOut(int Zoom)
{
    return Zoom > MinZoom;
}

QString WithDefaultExtension(const QString &Path, const QString &Extension)
{
    // Any dot in the file name counts as an extension, so with ".pdf" the name "list.v2" stays as
    // it is, while "a.b/list" becomes "a.b/list.pdf".
    return QFileInfo(Path).fileName().contains(QLatin1Char('.')) ? Path : Path + Extension;
}

} // namespace nw
