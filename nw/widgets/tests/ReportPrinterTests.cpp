// The report engine: pages broken as the items need them, the paper found for a printable
// area, the report written to PDF (its text read back by pdftotext, its first page rendered by
// pdftoppm), the printing protocol, and the preview window's pages, zoom and saving.

#include "nw/widgets/ReportPreview.h"
#include "nw/widgets/ReportPrinter.h"
#include "platform/FormState.h"
#include "platform/Registry.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace {

using namespace nw;

// The tool's output, or "<tool failed>".
QString RunTool(const QString &Tool, const QStringList &Arguments)
{
    QProcess process;
    process.start(Tool, Arguments);
    // A tool that is not installed ends here too, because waitForFinished returns false for a
    // process that never started. The marker holds none of the words the tests look for, so a
    // missing tool shows up as a failed text check. A check that something is absent would pass on
    // the marker and needs a positive check beside it.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QStringLiteral("<tool failed>");
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString PdfText(const QString &File)
{
    // -layout keeps the cells of a row on one line with spaces between them, which the patterns
    // with " +" rely on. The final "-" sends the text to standard output, where RunTool reads it.
    return RunTool(QStringLiteral("pdftotext"),
                   {QStringLiteral("-layout"), File, QStringLiteral("-")});
}

// Count rows make Count + 1 items, since the heading is item 0: Rows(10) has 11 items. The rows
// are numbered from 0, so the last one of Rows(70) reads "Parameter 69".
TReport Rows(int Count, const QString &Title = QStringLiteral("Parameters of FS1"))
{
    TReport report;
    report.Title = Title;
    report.Columns = {{QString(), 1, TReportAlign::Left, false},
                      {QString(), 1.2, TReportAlign::Left, true}};
    report.AddHeading(QStringLiteral("Communications"));
    for (int i = 0; i < Count; ++i)
        report.AddRow({QStringLiteral("Parameter %1").arg(i), QStringLiteral("Value %1").arg(i)});
    return report;
}

class ReportEngine : public ::testing::Test
{
protected:
    // googletest builds a new fixture for each test, so the saved page setup and preview settings
    // are gone before each one. The tests that expect a portrait default or a fitted first preview
    // would otherwise depend on what an earlier test stored.
    ReportEngine()
    {
        for (const char *section : {"Dialogs\\PreviewDlg", "Print\\PageSetup"})
            platform::deleteKey(platform::Hive::CurrentUser,
                                platform::programKeyPath() + '\\' + QLatin1String(section));
    }
    // The asker is kept outside the fixture, and the tests install lambdas that hold references to
    // their own locals. Resetting it here keeps a later test from calling into a finished one.
    ~ReportEngine() override { SetReportPrinterAsker({}); }
    QString File(const char *Name) const { return QDir(dir.path()).filePath(QLatin1String(Name)); }
    QTemporaryDir dir;
};

TEST_F(ReportEngine, PagesBreakWhereTheItemsNoLongerFit)
{
    // An A4 page's area within 12.7 mm margins: 184.6 x 271.6 mm; rows of 4.6 mm under a
    // header of 12 mm, above a footer of 8 mm.
    const QSizeF area(184.6, 271.6);
    // The first page's heading takes 8 mm.
    const int perPage = int((area.height() - ReportFooterMm - ReportHeaderMm - 8) / 4.6);
    struct Case
    {
        const char *what;
        TReport report;
        // The length of the list is the expected number of pages, so a surplus or missing page
        // fails the same comparison as a wrong count.
        std::vector<std::size_t> itemsPerPage;
    };
    // One row short of a full page: 51 rows leave 243.6 - 234.6 = 9 mm. The 8 mm heading would fit
    // there, but not together with a 4.6 mm row, so both move on and the first page keeps its 52
    // items.
    TReport headingAtBottom = Rows(perPage - 1);
    headingAtBottom.AddHeading(QStringLiteral("Directory Caching"));
    headingAtBottom.AddRow({QStringLiteral("a"), QStringLiteral("b")});
    // Two breaks in a row must turn the page once. The breaks themselves are not among a page's
    // items: the expected 3 and 1 are the heading with two rows, then the last row.
    TReport breaks = Rows(2);
    breaks.AddPageBreak();
    breaks.AddPageBreak();
    breaks.AddRow({QStringLiteral("c"), QStringLiteral("d")});
    TReport pies;
    for (int i = 0; i < 5; ++i)
        pies.AddPie({QStringLiteral("Capacity"), {{QStringLiteral("Free"), 1}}, {}});
    // Five rows more than the first page holds. With repeated headings the second page counts 6
    // items, as the heading's index is listed on both pages.
    TReport repeated = Rows(perPage + 5);
    repeated.RepeatHeadings = true;
    const Case cases[] = {
        {"one page", Rows(10), {11}},
        {"rows run over", Rows(perPage + 5), {std::size_t(perPage) + 1, 5}},
        // The group's heading again atop the page its rows run on to.
        {"heading repeated", repeated, {std::size_t(perPage) + 1, 6}},
        // A heading that would stand alone at the page's foot goes over with its first row.
        {"heading kept with its row", headingAtBottom, {std::size_t(perPage), 2}},
        {"page breaks, never an empty page", breaks, {3, 1}},
        {"pies", pies, {4, 1}},
        {"empty report: one page", TReport(), {0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const TReportLayout layout(c.report, area);
        std::vector<std::size_t> counts;
        // ItemsOf gives indexes into the report's items, so an item shown on two pages counts on
        // each of them.
        for (int page = 0; page < layout.PageCount(); ++page)
            counts.push_back(layout.ItemsOf(page).size());
        EXPECT_EQ(counts, c.itemsPerPage);
        // The heading is item 0 in a report made by Rows, so the second page has to begin with
        // index 0 and not with the first row left over.
        if (c.report.RepeatHeadings && layout.PageCount() > 1) {
            EXPECT_EQ(layout.ItemsOf(1).front(), 0);
        }
    }
}

TEST_F(ReportEngine, PaperOfAPrintableArea)
{
    // The last entry is 8 x 10.5 inches and must not be rounded to a named paper such as Letter;
    // it comes back as a custom size instead.
    const struct
    {
        QSizeF mm;
        QPageSize::PageSizeId id;
    } cases[] = {
        {{210, 297}, QPageSize::A4},
        {{215.9, 279.4}, QPageSize::Letter},
        {{148, 210}, QPageSize::A5},
        {{203.2, 266.7}, QPageSize::Custom},
    };
    for (const auto &c : cases) {
        const QPageSize paper = PaperForArea(c.mm);
        EXPECT_EQ(paper.id(), c.id) << c.mm.width() << " x " << c.mm.height();
        if (c.id == QPageSize::Custom) {
            // A custom paper has to carry the measures asked for, since its id alone says nothing
            // about its size.
            EXPECT_NEAR(paper.size(QPageSize::Millimeter).width(), c.mm.width(), 0.01);
            EXPECT_NEAR(paper.size(QPageSize::Millimeter).height(), c.mm.height(), 0.01);
        }
    }
}

TEST_F(ReportEngine, PageSetupIsKept)
{
    EXPECT_EQ(ReportPageLayout().orientation(), QPageLayout::Portrait);
    // Each value differs from its neighbour or from the default: landscape against the portrait
    // seen above, and 20 mm at the left against 15 mm at the top, so swapped sides would be
    // noticed.
    QPageLayout layout(QPageSize(QPageSize::A5), QPageLayout::Landscape, QMarginsF(20, 15, 20, 15),
                       QPageLayout::Millimeter);
    SaveReportPageLayout(layout);
    const QPageLayout kept = ReportPageLayout();
    EXPECT_EQ(kept.pageSize().id(), QPageSize::A5);
    EXPECT_EQ(kept.orientation(), QPageLayout::Landscape);
    // The tolerance of 0.05 mm lets a rounding in storage pass and still tells 20 from 15.
    EXPECT_NEAR(kept.margins(QPageLayout::Millimeter).left(), 20, 0.05);
    EXPECT_NEAR(kept.margins(QPageLayout::Millimeter).top(), 15, 0.05);
}

TEST_F(ReportEngine, PdfCarriesTheTextAndLooksLikeAReport)
{
    // Seventy rows are more than the 52 or so that fit on the first page, so the rows and the pie
    // after them need the second page that the footers below are checked for.
    TReport report = Rows(70);
    // The shares are worked out from the slice values: 3 of 3 + 1 is the 75% looked for in the
    // text.
    report.AddPie({QStringLiteral("Memory Requirements"),
                   {{QStringLiteral("Code"), 3}, {QStringLiteral("Data"), 1}},
                   {}});
    QString error;
    ASSERT_TRUE(SaveReport(report, File("sets.pdf"), TReportFileFormat::Pdf, error))
        << error.toStdString();
    const QString text = PdfText(File("sets.pdf"));
    EXPECT_TRUE(text.contains(QLatin1String("Parameters of FS1"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("Communications")));
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Parameter 0 +Value 0"))));
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Parameter 69 +Value 69"))));
    EXPECT_TRUE(text.contains(QLatin1String("Page 1 of 2")));
    EXPECT_TRUE(text.contains(QLatin1String("Page 2 of 2")));
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("75% +Code"))));

    // The first page rendered: white paper with dark text on it, the title at the top right.
    ASSERT_NE(RunTool(QStringLiteral("pdftoppm"),
                      {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("50"),
                       QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                       QStringLiteral("1"), File("sets.pdf"), File("page")}),
              QStringLiteral("<tool failed>"));
    // pdftoppm adds a page number to the stem it is given, hence the pattern. As -f and -l both
    // name page 1, a single picture is expected.
    const QStringList pngs = QDir(dir.path()).entryList({QStringLiteral("page*.png")});
    ASSERT_EQ(pngs.size(), 1);
    const QImage page(QDir(dir.path()).filePath(pngs.first()));
    ASSERT_FALSE(page.isNull());
    // At 50 dots per inch an A4 page is about 413 x 585 dots. Whole dots shift the ratio a little,
    // which the tolerance of 0.01 takes up.
    EXPECT_NEAR(double(page.width()) / page.height(), 210.0 / 297, 0.01);
    int dark = 0;
    int darkTopRight = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (qGray(page.pixel(x, y)) < 128) {
                ++dark;
                if (y < page.height() / 10 && x > page.width() / 2)
                    ++darkTopRight;
            }
    // The two limits hold the picture between a blank page and one filled with dark: at least some
    // text must be drawn, yet less than a fifth of the dots may be dark. Of these, more than 20
    // must lie in the top tenth and right half, where the title stands.
    EXPECT_GT(dark, 500);
    EXPECT_LT(dark, page.width() * page.height() / 5);
    EXPECT_GT(darkTopRight, 20);
}

// The first page of a PDF file as a picture at Dpi.
QImage FirstPage(const QString &Pdf, const QString &Stem, int Dpi)
{
    // With -singlefile the tool writes the first page only and adds no number, so the picture is
    // Stem plus ".png". If the tool fails the result is a null image, which the caller has to
    // check before reading pixels.
    if (RunTool(QStringLiteral("pdftoppm"),
                {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(Dpi),
                 QStringLiteral("-singlefile"), Pdf, Stem}) == QStringLiteral("<tool failed>"))
        return {};
    return QImage(Stem + QStringLiteral(".png"));
}

TEST_F(ReportEngine, LongCellsWrapWithinTheirColumnNothingIsCut)
{
    // A name and a value far wider than their columns: every word is printed, on further
    // lines, and the row grows by them.
    const QString name = QStringLiteral("Maximum Number Of Internal Directory Handles For Each "
                                        "Connection Of The Server Named Last");
    const QString value = QStringLiteral("Choice one is the first of the long choices the "
                                         "parameter offers and its text ends with ENDWORD");
    TReport report;
    report.Title = QStringLiteral("Wrapping");
    report.Columns = {{QString(), 1, TReportAlign::Left, false},
                      {QString(), 1.2, TReportAlign::Left, true}};
    report.AddRow({name, value});
    report.AddRow({QStringLiteral("Short"), QStringLiteral("One")});
    const TReportLayout layout(report, QSizeF(184.6, 271.6));
    // ReportItemHeight gives the height of an item with no wrapping, as the short row shows on the
    // next line, where both heights agree. The long row must be more than twice that.
    EXPECT_GT(layout.ItemHeight(0), 2 * ReportItemHeight(report.Items[1]));
    EXPECT_EQ(layout.ItemHeight(1), ReportItemHeight(report.Items[1]));
    // Item 0 is a single row, so front() is that row and at(0) its first cell, held as a list of
    // lines. Joining the lines with spaces must give the name back: wrapping takes out only the
    // space at each break.
    EXPECT_GE(layout.WrappedRows(0).front().at(0).size(), 2);
    EXPECT_EQ(layout.WrappedRows(0).front().at(0).join(QLatin1Char(' ')), name);

    QString error;
    ASSERT_TRUE(SaveReport(report, File("wrap.pdf"), TReportFileFormat::Pdf, error));
    const QString text = PdfText(File("wrap.pdf"));
    // U+2026 is the ellipsis that shortened text would end in. The words searched for next also
    // prove that the PDF was read at all.
    EXPECT_FALSE(text.contains(QChar(0x2026))) << text.toStdString();
    // Single words are looked for and not whole phrases, because a wrapped phrase is spread over
    // several lines of the extracted text.
    for (const char *word : {"Last", "ENDWORD", "Handles"})
        EXPECT_TRUE(text.contains(QLatin1String(word))) << word << "\n" << text.toStdString();
}

TEST_F(ReportEngine, WrappingTable)
{
    struct Case
    {
        const char *what;
        QString text;
        double widthMm;
        QStringList lines;
    };
    // An empty text still gives one empty line, not an empty list. In the last case 15 mm is too
    // narrow for two of the words side by side, so each gets its own line.
    const Case cases[] = {
        {"fits", QStringLiteral("a b c"), 50, {QStringLiteral("a b c")}},
        {"line break kept", QStringLiteral("a\nb"), 50, {QStringLiteral("a"), QStringLiteral("b")}},
        {"empty", QString(), 50, {QString()}},
        {"at word boundaries",
         QStringLiteral("alpha beta gamma"),
         15,
         {QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WrapReportText(c.text, 10, false, c.widthMm), c.lines);
    }
    // A word wider than the line is broken by characters, nothing lost.
    const QString word(60, QLatin1Char('W'));
    const QStringList pieces = WrapReportText(word, 10, false, 20);
    EXPECT_GT(pieces.size(), 2);
    // The pieces are joined with nothing between them: a break inside a word may add neither a
    // space nor a hyphen.
    EXPECT_EQ(pieces.join(QString()), word);
}

TEST_F(ReportEngine, BandsSetATableBesidePiesWithTheirFiguresAndRowsCarryPictures)
{
    // Pure red is easy to find again among the page's dots. The picture is handed to the row as
    // encoded PNG bytes, written through the buffer into the array; the format is named because a
    // buffer has no file suffix to tell it from.
    QImage red(16, 16, QImage::Format_RGB32);
    red.fill(QColor(255, 0, 0));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");

    TReport report;
    report.Title = QStringLiteral("About module CLIB.NLM");
    // The 6 mm picture has to find room within the 10 mm indent, so that the first cell's text
    // begins to the right of it.
    report.RowIndentMm = 10;
    report.PictureMm = 6;
    report.Columns = {{QString(), 1, TReportAlign::Left, true},
                      {QString(), 2, TReportAlign::Left, false}};
    report.AddRow({QStringLiteral("CLIB.NLM"), QStringLiteral("C library")}, png);
    TReportBand band;
    band.Caption = QStringLiteral("Resource tags");
    band.Columns = {{QString(), 3, TReportAlign::Left, false},
                    {QString(), 1, TReportAlign::Right, false}};
    band.Rows = {{QStringLiteral("Alloc Memory"), QStringLiteral("12")},
                 {QStringLiteral("Semaphores"), QStringLiteral("3")}};
    // The percentages come from the slices, 300 and 100 of 400 giving 75% and 25%. The figures are
    // finished texts that are printed as they stand, and "Total:" has no slice of its own.
    band.Pies.push_back({QStringLiteral("Memory Requirements"),
                         {{QStringLiteral("Code"), 300}, {QStringLiteral("Dynamic"), 100}},
                         {{QStringLiteral("Code:"), QStringLiteral("300 KB"), false},
                          {QStringLiteral("Total:"), QStringLiteral("400 KB"), true}}});
    report.AddBand(band);

    const TReportLayout layout(report, QSizeF(184.6, 271.6));
    // The band holds its caption, the pie and its legend and figures.
    EXPECT_GT(layout.ItemHeight(1), 8 + 36);

    QString error;
    ASSERT_TRUE(SaveReport(report, File("band.pdf"), TReportFileFormat::Pdf, error));
    const QString text = PdfText(File("band.pdf"));
    for (const char *pattern :
         {"Resource tags", "Alloc Memory +12", "Semaphores +3", "Memory Requirements", "75% +Code",
          "25% +Dynamic", "Code: +300 KB", "Total: +400 KB"})
        EXPECT_TRUE(text.contains(QRegularExpression(QLatin1String(pattern))))
            << pattern << "\n"
            << text.toStdString();

    // The page: the row's red picture left of its first cell, the caption's grey bar.
    const QImage page = FirstPage(File("band.pdf"), File("band"), 50);
    ASSERT_FALSE(page.isNull());
    // An inch is 25.4 mm, so a millimetre is about 1.97 dots at the 50 dpi used above.
    const double dotsPerMm = 50 / 25.4;
    int red_ = 0, grey = 0;
    for (int y = 0; y < page.height() / 3; ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            // The limits leave room for the blending of colours when the picture is scaled. Each
            // red dot found must lie left of the 12.7 mm margin plus the 10 mm indent, which is
            // 22.7 x 1.97 or about 44.7 dots.
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60) {
                ++red_;
                EXPECT_LT(x, (12.7 + 10) * dotsPerMm);
            }
            // The bar's grey may be off by 5 levels in either direction, but its three channels
            // must be equal, which keeps tinted dots out of the count.
            if (qAbs(c.red() - 0xd9) < 6 && c.red() == c.green() && c.green() == c.blue())
                ++grey;
        }
    // A 6 mm square is about 12 x 12 dots, some 140 in all, so 30 still holds when its edges are
    // blended away.
    EXPECT_GT(red_, 30);
    EXPECT_GT(grey, 500);
    // The text export carries the same.
    const QString plain = ReportToText(report);
    EXPECT_TRUE(plain.contains(QLatin1String("    Alloc Memory  12"))) << plain.toStdString();
    EXPECT_TRUE(plain.contains(QLatin1String("    Total: 400 KB")));
    // In CSV the band's caption becomes the first field of each of its rows, just as a heading
    // does for ordinary rows.
    EXPECT_TRUE(ReportToCsv(report).contains(QLatin1String("Resource tags,Semaphores,3\r\n")));
}

TEST_F(ReportEngine, TextAndCsvFiles)
{
    QString error;
    ASSERT_TRUE(SaveReport(Rows(1), File("r.txt"), TReportFileFormat::Text, error));
    ASSERT_TRUE(SaveReport(Rows(1), File("r.csv"), TReportFileFormat::Csv, error));
    QFile text(File("r.txt")), csv(File("r.csv"));
    // Both files are opened without the Text flag, so the line ends are compared as they were
    // written: "\r\n" in the CSV file.
    ASSERT_TRUE(text.open(QIODevice::ReadOnly) && csv.open(QIODevice::ReadOnly));
    EXPECT_TRUE(text.readAll().contains("    Parameter 0  Value 0\n"));
    EXPECT_EQ(csv.readAll(), "Communications,Parameter 0,Value 0\r\n");
    // The folder "missing" was never made. Saving must report this by its result and a message,
    // and must not leave a file behind.
    EXPECT_FALSE(SaveReport(Rows(1), File("missing/r.pdf"), TReportFileFormat::Pdf, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(File("missing/r.pdf")));
}

TEST_F(ReportEngine, PrintsOnlyAfterTheSetupWasConfirmed)
{
    struct Case
    {
        const char *what;
        TReport report;
        bool confirm;
        TPrintOutcome outcome;
        int asked;
        bool written;
    };
    // An empty report is turned away before the setup is shown, hence no question asked even
    // though the answer would have been yes.
    const Case cases[] = {
        {"confirmed", Rows(3), true, TPrintOutcome::Printed, 1, true},
        {"cancelled", Rows(3), false, TPrintOutcome::Cancelled, 1, false},
        {"nothing to print", TReport(), true, TPrintOutcome::Empty, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has a file of its own, so the check for a written file cannot be met by the
        // output of an earlier case.
        const QString out = File(c.what) + QStringLiteral(".pdf");
        int asked = 0;
        // The asker stands in for the print setup dialog. It directs the printer to a PDF file, so
        // no real printer is needed, and its result says whether to go on. The file name is set in
        // the cancelled case too: the missing file then shows that nothing was printed before the
        // answer was known.
        SetReportPrinterAsker([&](QWidget *, QPrinter &printer) {
            ++asked;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(out);
            return c.confirm;
        });
        EXPECT_EQ(PrintReportWithSetup(nullptr, c.report), c.outcome);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(QFile::exists(out), c.written);
    }
}

class PreviewWindow : public ReportEngine
{
protected:
    TfrmNetScapePreview *Open(int Rows)
    {
        // The parameter hides the function of the same name, so the call needs the leading "::".
        auto *preview = TfrmNetScapePreview::ShowPreview(::Rows(Rows));
        EXPECT_EQ(TfrmNetScapePreview::Current(), preview);
        return preview;
    }
    static QString Panel(TfrmNetScapePreview *Preview, const char *Name)
    {
        auto *label = Preview->findChild<QLabel *>(QLatin1String(Name));
        // A missing label gives a text that no test expects, so the comparison fails with a
        // message instead of following a null pointer.
        return label ? label->text() : QStringLiteral("<none>");
    }
};

TEST_F(PreviewWindow, PagesAndTheirStatus)
{
    // The first page takes 52 rows and a page without a heading 54, so 130 rows leave 24 for a
    // third page. The QPointer turns null once the window is deleted, which the end of the test
    // relies on.
    QPointer<TfrmNetScapePreview> preview = Open(130);
    EXPECT_EQ(preview->windowTitle(), "Parameters of FS1");
    ASSERT_EQ(preview->PageCount(), 3);
    EXPECT_EQ(Panel(preview, "PagePanel"), "Page 1 of 3");
    EXPECT_FALSE(preview->btnPrevPage->isEnabled());
    EXPECT_TRUE(preview->btnNextPage->isEnabled());
    preview->btnNextPage->trigger();
    preview->btnNextPage->trigger();
    EXPECT_EQ(Panel(preview, "PagePanel"), "Page 3 of 3");
    EXPECT_FALSE(preview->btnNextPage->isEnabled());
    // The button is disabled on the last page, and triggering a disabled action does nothing, so
    // the page number stays at 3.
    preview->btnNextPage->trigger();
    EXPECT_EQ(preview->Page(), 3);
    preview->btnPrevPage->trigger();
    EXPECT_EQ(preview->Page(), 2);
    preview->close();
    // The closed window is freed by a deferred delete. No event loop runs here to carry it out, so
    // the event is delivered by hand; without this the old window would live on into the next
    // test.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(preview.isNull());
}

TEST_F(PreviewWindow, TheToolBarFitsAndTheStatusBarKeepsItsPanels)
{
    TfrmNetScapePreview *preview = Open(3);
    auto *bar = preview->findChild<QToolBar *>(QStringLiteral("PreviewBar"));
    ASSERT_NE(bar, nullptr);
    // Every command stays on the bar at the window's first size: none goes into the bar's
    // overflow menu.
    for (QAction *action :
         {preview->btnPrint, preview->btnSave, preview->btnPageSetup, preview->btnPrevPage,
          preview->btnNextPage, preview->AZoomIn, preview->AZoomOut, preview->btnClose}) {
        SCOPED_TRACE(action->objectName().toStdString());
        // Each action on the bar has a button. One that moved to the overflow menu would have its
        // button hidden, which the visibility check below catches.
        QWidget *button = bar->widgetForAction(action);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isVisible());
        EXPECT_LE(button->geometry().right(), bar->width());
    }
    // Pointing at a command does not replace the page and zoom panels with its tip.
    for (QAction *action : {preview->btnPrint, preview->btnNextPage, preview->btnClose}) {
        SCOPED_TRACE(action->objectName().toStdString());
        // This sends the same status tip event as pointing at the command. A status bar that
        // showed the tip as a message would hide its ordinary panels meanwhile, so both the
        // message and the panels are checked.
        action->showStatusText(preview);
        EXPECT_TRUE(preview->statusBar()->currentMessage().isEmpty());
        EXPECT_TRUE(preview->findChild<QLabel *>(QStringLiteral("PagePanel"))->isVisible());
        EXPECT_TRUE(preview->findChild<QLabel *>(QStringLiteral("ZoomPanel"))->isVisible());
    }
    preview->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(PreviewWindow, FirstPreviewFitsLaterOnesOpenAtTheZoomLastUsed)
{
    TfrmNetScapePreview *first = Open(3);
    // The fixture has removed the stored zoom, so this window picks one that shows the page. It is
    // kept for the comparison with the zoom to width at the end.
    const int fitted = first->Zoom();
    EXPECT_GT(fitted, 10);
    EXPECT_LT(fitted, 100);
    // A step is 10 points: two of them lead from 100 to 120, and closing the window stores that
    // value for the next preview.
    first->AZoom100->trigger();
    first->AZoomIn->trigger();
    first->AZoomIn->trigger();
    EXPECT_EQ(Panel(first, "ZoomPanel"), "Zoom 120%");
    first->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    TfrmNetScapePreview *second = Open(3);
    EXPECT_EQ(second->Zoom(), 120);
    second->SetZoom(15);
    second->AZoomOut->trigger();
    EXPECT_EQ(second->Zoom(), 5);
    // Past the lower end of the range only zooming out is blocked; past the upper end, with 2000,
    // only zooming in.
    second->SetZoom(2);
    EXPECT_FALSE(second->AZoomOut->isEnabled());
    second->SetZoom(2000);
    EXPECT_FALSE(second->AZoomIn->isEnabled());
    EXPECT_TRUE(second->AZoomOut->isEnabled());
    second->AZoomToWidth->trigger();
    EXPECT_GT(second->Zoom(), fitted);
    second->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A preview left open over a window that closes goes with it, its zoom kept as it was shown.
TEST_F(PreviewWindow, APreviewFreedWithItsOwnerKeepsItsZoom)
{
    auto owner = std::make_unique<QWidget>();
    owner->show();
    QPointer<TfrmNetScapePreview> preview =
        TfrmNetScapePreview::ShowPreview(::Rows(3), owner.get());
    preview->SetZoom(130);
    // The owner's destructor deletes its child windows directly, so the preview is gone without a
    // deferred delete and without the call to close() used in the other tests. The zoom has to be
    // stored on this path as well.
    owner.reset();
    EXPECT_TRUE(preview.isNull());
    EXPECT_EQ(platform::FormState(QStringLiteral("Dialogs\\PreviewDlg")).readInteger("Zoom"), 130);
}

TEST_F(PreviewWindow, PrintClosesTheWindowACancelledSetupKeepsIt)
{
    QPointer<TfrmNetScapePreview> preview = Open(3);
    // The asker holds this by reference, so changing it below turns the same asker's answer from
    // no to yes.
    bool confirm = false;
    SetReportPrinterAsker([&](QWidget *, QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(File("printed.pdf"));
        return confirm;
    });
    preview->btnPrint->trigger();
    // Pending deletes are carried out before looking, so a window that had wrongly closed itself
    // would be gone by now.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(preview.isNull());
    EXPECT_TRUE(preview->isVisible());
    EXPECT_FALSE(QFile::exists(File("printed.pdf")));
    confirm = true;
    preview->btnPrint->trigger();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(preview.isNull());
    EXPECT_TRUE(PdfText(File("printed.pdf")).contains(QLatin1String("Parameter 2")));
}

TEST_F(PreviewWindow, SaveWritesTheChosenFormat)
{
    TfrmNetScapePreview *preview = Open(2);
    for (const auto &[format, name] :
         {std::pair{TReportFileFormat::Pdf, "s.pdf"}, std::pair{TReportFileFormat::Csv, "s.csv"}}) {
        // The asker replaces the file dialog: it sets the format through its reference and returns
        // the path. Format and name are copied into the lambda by name, since structured bindings
        // could not be captured directly before C++20.
        preview->SetFileAsker([&, format = format, name = name](QWidget *, TReportFileFormat &f) {
            f = format;
            return File(name);
        });
        preview->btnSave->trigger();
    }
    EXPECT_TRUE(PdfText(File("s.pdf")).contains(QLatin1String("Parameter 1")));
    QFile csv(File("s.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_EQ(csv.readAll(),
              "Communications,Parameter 0,Value 0\r\nCommunications,Parameter 1,Value 1\r\n");
    preview->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
