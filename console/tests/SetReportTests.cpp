// The SET report: its lines taken apart (headings, "a|b", "a=b", a parameter's exact choice, a
// long value cut), the lines of one category or of all read from a lab server, and the SET
// printing dialog printing to a PDF file only after a confirmed setup.

#include "console/SetReport.h"
#include "console/tests/ServerWorld.h"
#include "console/uPrnSetDlg.h"
#include "nw/uSetCmd.h"
#include "nw/widgets/ReportPrinter.h"

#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QPushButton>

namespace {

using namespace console;

// Splits one line at a time. The value and description pointers are null for lines that are plain
// text, and when both are given the value is replaced by its choice line if there is one.
TEST(SetReportLines, NameValueAndStyle)
{
    // As 10 comes before 1, the "exact choice" row fails if the value 1 is matched by prefix.
    const nw::TSetDesc tenFirst = nw::TSetDesc::FromLines({"10 = ten", "1 = one"});
    const nw::TSetDesc noChoices = nw::TSetDesc::FromLines({"Limits: 1 to 20"});
    const QString one = "1", three = "3";
    // It is longer than the limit: of its 300 characters 255 must remain.
    const QString longValue(300, QLatin1Char('x'));
    struct Case
    {
        const char *what;
        QString line;
        const QString *value;
        const nw::TSetDesc *desc;
        TSetReportLine expected;
    };
    const Case cases[] = {
        {"heading", "Communications", nullptr, nullptr, {"Communications", "", true}},
        {"bar", "Reads|12", nullptr, nullptr, {"Reads", "12", false}},
        {"equals", "Turbo FAT=on", nullptr, nullptr, {"Turbo FAT", "on", false}},
        {"first bar wins", "a|b=c", nullptr, nullptr, {"a", "b=c", false}},
        {"value cut to 255", "v|" + longValue, nullptr, nullptr, {"v", longValue.left(255), false}},
        {"exact choice", "P=1", &one, &tenFirst, {"P", "1 = one", false}},
        {"no matching choice", "P=3", &three, &tenFirst, {"P", "3", false}},
        {"no choices", "P=1", &one, &noChoices, {"P", "1", false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const TSetReportLine line = SetReportLine(c.line, c.value, c.desc);
        EXPECT_EQ(line.Name, c.expected.Name);
        EXPECT_EQ(line.Value, c.expected.Value);
        EXPECT_EQ(line.Heading, c.expected.Heading);
    }
}

// The printer asker is process-wide and the one set below refers to locals of its test, so the
// destructor takes it out before another test could call it.
class SetReport : public console::testing::ServerWorldTest
{
protected:
    SetReport() { ref = Server("FS1", 4, 11); }
    ~SetReport() override { nw::SetReportPrinterAsker({}); }
    nwc::ConnRef ref = 0;
    QTemporaryDir dir;
};

TEST_F(SetReport, OneCategoryUnderItsHeadingAllWithoutHeadings)
{
    nw::TCmdList lines;
    GatherSetReportLines(ref, false, "Communications", lines);
    // One line is the heading, so more than two means that real parameters follow it.
    ASSERT_GT(lines.Count(), 2);
    EXPECT_EQ(lines.Line(0), "Communications");
    const nw::TReport report = MakeSetReport(SetReportTitle(ref), lines);
    EXPECT_EQ(report.Title, "Parameters of FS1");
    ASSERT_EQ(report.Items.front().Kind, nw::TReportItemKind::Heading);
    const auto checksums =
        std::find_if(report.Items.begin(), report.Items.end(), [](const nw::TReportItem &item) {
            return item.Cells.value(0) == "Enable IPX Checksums";
        });
    // This must stop the test, as the next line reads through the iterator.
    ASSERT_NE(checksums, report.Items.end());
    EXPECT_EQ(checksums->Cells.value(1), "1 = use them with stations that ask for them");

    // The list from the first call is used again, so its heading must be gone after this one for
    // the check below to hold.
    GatherSetReportLines(ref, true, QString(), lines);
    ASSERT_GT(lines.Count(), 20);
    const nw::TReport all = MakeSetReport(SetReportTitle(ref), lines);
    EXPECT_TRUE(std::none_of(all.Items.begin(), all.Items.end(), [](const nw::TReportItem &item) {
        return item.Kind == nw::TReportItemKind::Heading;
    }));
}

// Covers the choice of category first, then OK twice: with the setup refused, and with it
// confirmed.
TEST_F(SetReport, DialogPrintsToPdfOnlyAfterAConfirmedSetup)
{
    TPrnSetDlg dialog(ref);
    EXPECT_EQ(dialog.windowTitle(), "Print server parameters");
    dialog.SelectCategory("Communications");
    EXPECT_FALSE(dialog.CBAll->isChecked());
    EXPECT_EQ(dialog.C_Sections->currentText(), "Communications");
    // "All" is not a category of the box: it ticks the check box, which in turn disables the list
    // of sections until it is unticked.
    dialog.SelectCategory("All");
    EXPECT_TRUE(dialog.CBAll->isChecked());
    EXPECT_FALSE(dialog.C_Sections->isEnabled());
    dialog.CBAll->setChecked(false);
    EXPECT_TRUE(dialog.C_Sections->isEnabled());
    dialog.SelectCategory("Communications");

    const QString out = dir.filePath("sets.pdf");
    bool confirm = false;
    // Answers in place of the printer setup. It captures the flag by reference, so changing the
    // flag later changes the answer without setting the asker again. The output file is set even
    // when refusing, so a missing file proves that nothing was printed.
    nw::SetReportPrinterAsker([&](QWidget *, QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(out);
        return confirm;
    });
    dialog.OKBtn->click();
    // A refused setup must not accept the dialog.
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_FALSE(QFile::exists(out));
    confirm = true;
    dialog.OKBtn->click();
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    QProcess text;
    // The layout option keeps a name and its value on one line, which the last check needs, and
    // the dash sends the text to standard output. The program has to be installed, or the wait
    // below fails.
    text.start("pdftotext", {"-layout", out, "-"});
    ASSERT_TRUE(text.waitForFinished(60000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(printed.contains("Parameters of FS1")) << printed.toStdString();
    EXPECT_TRUE(printed.contains("Communications"));
    // The number of spaces between the columns depends on the layout, so one or more are accepted.
    EXPECT_TRUE(printed.contains(QRegularExpression("Enable IPX Checksums +1 = use them")));
}

} // namespace
