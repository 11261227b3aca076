// The report as data: its text and CSV exports, the preview's zoom steps, the default
// extension of a saved report.

#include "nw/Report.h"

#include <gtest/gtest.h>

namespace {

using namespace nw;

// Two groups whose cells hold a comma, double quotes and a line break, so that one report
// exercises both the padding of the text export and the quoting of the CSV export.
TReport Grouped()
{
    TReport report;
    report.Title = "Parameters of FS1";
    report.Printed = QDateTime(QDate(2026, 12, 15), QTime(9, 30));
    report.Columns = {{"Name", 1, TReportAlign::Left, false},
                      {"Size", 1, TReportAlign::Right, true}};
    report.AddHeading("Disk");
    report.AddRow({"Turbo FAT", "12"});
    report.AddRow({"Read, write", "1024"});
    report.AddHeading("Memory");
    report.AddRow({"Cache \"hit\"", "7\nmore"});
    return report;
}

TEST(ReportExports, TextPadsColumnsAndSeparatesGroups)
{
    // The first column is 11 wide, from "Read, write", and the second 4, with two blanks between.
    // Rows under a heading are indented by four more, but the column titles are not. The second
    // line of a split cell is aligned within its own column, with the first column left blank.
    EXPECT_EQ(ReportToText(Grouped()).toStdString(), "Parameters of FS1\n"
                                                     "2026-12-15 09:30\n"
                                                     "\n"
                                                     "Name         Size\n"
                                                     "Disk\n"
                                                     "    Turbo FAT      12\n"
                                                     "    Read, write  1024\n"
                                                     "\n"
                                                     "Memory\n"
                                                     "    Cache \"hit\"     7\n"
                                                     "                 more\n");
}

TEST(ReportExports, CsvQuotesAndCarriesTheGroup)
{
    // The group becomes a leading column with an empty title, repeated on each row; the report's
    // title and date are left out. A cell with a comma, quote or line break is quoted and its
    // inner quotes doubled, while a break inside it stays a bare \n although rows end in \r\n.
    EXPECT_EQ(ReportToCsv(Grouped()).toStdString(), ",Name,Size\r\n"
                                                    "Disk,Turbo FAT,12\r\n"
                                                    "Disk,\"Read, write\",1024\r\n"
                                                    "Memory,\"Cache \"\"hit\"\"\",\"7\nmore\"\r\n");
    // Without column titles there is no title row, and without headings no group column. Pie
    // slices follow the rows as title, label and value, with no share.
    TReport flat;
    flat.Columns = {{}, {}};
    flat.AddRow({"a", "b"});
    TReportPie pie;
    pie.Title = "Memory";
    pie.Slices = {{"Code", 30}, {"Data", 10}};
    flat.AddPie(pie);
    EXPECT_EQ(ReportToCsv(flat).toStdString(), "a,b\r\nMemory,Code,30\r\nMemory,Data,10\r\n");
    EXPECT_TRUE(ReportToCsv(TReport()).isEmpty());
}

TEST(ReportExports, PieSlicesWithTheirShares)
{
    TReport report;
    report.Title = "About module X";
    report.Printed = QDateTime(QDate(2026, 1, 2), QTime(3, 4));
    // Shares are taken from the sum of the slices, here 75 + 25 + 0 = 100. A slice of 0 still gets
    // its line.
    report.AddPie({"Memory Requirements", {{"Code", 75}, {"Dynamic", 25}, {"Data", 0}}, {}});
    EXPECT_EQ(ReportToText(report).toStdString(), "About module X\n2026-01-02 03:04\n\n"
                                                  "Memory Requirements\n"
                                                  "    Code: 75 (75%)\n"
                                                  "    Dynamic: 25 (25%)\n"
                                                  "    Data: 0 (0%)\n");
}

TEST(ReportData, EmptyMeansNothingButBreaks)
{
    TReport report;
    EXPECT_TRUE(report.IsEmpty());
    report.AddPageBreak();
    EXPECT_TRUE(report.IsEmpty());
    // A heading alone, with no row under it, already counts as content.
    report.AddHeading("Disk");
    EXPECT_FALSE(report.IsEmpty());
}

TEST(PreviewZoom, StepsAndLimits)
{
    struct Case
    {
        int zoom, in, out;
        bool canIn, canOut;
    };
    // A step is 10. Zooming in stops at 2000, so 1995 gives 2000; zooming out leaves the value
    // alone when the step would reach 0 or less, as at 10 and 5. CanZoomOut follows its own limit:
    // it is still true at 3 and false at 2.
    const Case cases[] = {
        {15, 25, 5, true, true},        {10, 20, 10, true, true},        {5, 15, 5, true, true},
        {2, 12, 2, true, false},        {3, 13, 3, true, true},          {100, 110, 90, true, true},
        {1995, 2000, 1985, true, true}, {2000, 2000, 1990, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.zoom);
        EXPECT_EQ(ZoomedIn(c.zoom), c.in);
        EXPECT_EQ(ZoomedOut(c.zoom), c.out);
        EXPECT_EQ(CanZoomIn(c.zoom), c.canIn);
        EXPECT_EQ(CanZoomOut(c.zoom), c.canOut);
    }
}

TEST(ReportFiles, DefaultExtensionLooksAtTheFileNameOnly)
{
    const struct
    {
        const char *path, *expected;
    } cases[] = {
        {"/tmp/report", "/tmp/report.pdf"},
        {"/tmp/report.pdf", "/tmp/report.pdf"},
        {"/tmp/my.reports/sets", "/tmp/my.reports/sets.pdf"},
        {"/tmp/my.reports/sets.old", "/tmp/my.reports/sets.old"},
        {"sets", "sets.pdf"},
    };
    // Any extension in the file name counts, so "sets.old" is left alone, whereas the dot in
    // "my.reports" belongs to a directory and does not stop ".pdf" from being added.
    for (const auto &c : cases)
        EXPECT_EQ(WithDefaultExtension(c.path, ".pdf"), c.expected) << c.path;
}

} // namespace
