// The NLM reports on the default lab network: the printing dialog of the NLM page, one
// module's information with and without its memory, the list of every module in the page's
// order with pictures and copyrights, a cancelled printer setup, a page with no selection.
// Printed to PDF and read back with pdftotext.
#include "console/FNLMPage.h"
#include "console/NlmReport.h"
#include "console/tests/MainWorld.h"
#include "console/uPrnNlmDlg.h"
#include "nw/widgets/ReportPrinter.h"

#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QSortFilterProxyModel>
#include <QtCore/QTemporaryDir>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QTreeWidget>

namespace {

using namespace console;
using console::testing::MainWorldTest;

// Runs pdftotext with its output on stdout. A tool that does not start, runs over a minute or
// exits non-zero gives a marker text instead, so the tests' searches for report lines fail and
// print that marker.
QString PdfText(const QString &File)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-layout"), File, QStringLiteral("-")});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QStringLiteral("<tool failed>");
    return QString::fromUtf8(process.readAllStandardOutput());
}

lab::server::ModuleHeader Header(const char *Description, const char *Copyright)
{
    lab::server::ModuleHeader header;
    header.description = QString::fromLatin1(Description);
    header.copyright = QString::fromLatin1(Copyright);
    header.majorVersion = 2;
    header.minorVersion = 5;
    return header;
}

class NlmReports : public MainWorldTest
{
protected:
    // The modules are put on FS1 and loaded before Open shows the form, so they are there when the
    // page first lists the server.
    NlmReports()
    {
        world.module("FS1", "ACMEBKUP.NLM", Header("Acme Backup Agent", "(C) Acme Software 2001"))
            .loadAtConsole("FS1", "ACMEBKUP")
            .module("FS1", "PLAINMOD.NLM", Header("Plain Module", ""))
            .loadAtConsole("FS1", "PLAINMOD");
    }
    // The asker installed by PrintTo captures this fixture, so it has to be taken out before the
    // fixture is gone.
    ~NlmReports() override { nw::SetReportPrinterAsker({}); }

    // The server is selected before the page, and the pending events run before the page is looked
    // up. The page belongs to the form, not to the caller.
    TNlmListForm &Open()
    {
        TMainForm &form = Show();
        Select("FS1");
        form.SelectPage(pgLoadedNLM);
        QApplication::processEvents();
        auto *page = form.findChild<TNlmListForm *>();
        EXPECT_TRUE(page && page->isVisible());
        return *page;
    }
    // Searches the sorted model, so the index fits the tree whatever its current order. A name
    // that is not listed fails the test and leaves the selection as it was.
    void Choose(TNlmListForm &Page, const QString &Name)
    {
        for (int row = 0; row < Page.SortModel().rowCount(); ++row)
            if (Page.SortModel().index(row, 0).data().toString() == Name) {
                Page.NLMList().setCurrentIndex(Page.SortModel().index(row, 0));
                QApplication::processEvents();
                return;
            }
        ADD_FAILURE() << "no module " << Name.toStdString();
    }
    // Printer setups answered Confirm, printing to Out; counts the setups.
    void PrintTo(const QString &Out, bool Confirm)
    {
        // Out and Confirm are copied because the setup runs only later, at the click on OK.
        // Returning false plays the user who cancels the setup.
        nw::SetReportPrinterAsker([this, Out, Confirm](QWidget *, QPrinter &printer) {
            ++asked;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(Out);
            return Confirm;
        });
    }
    QString Out(const char *Name) const { return dir.filePath(QLatin1String(Name)); }
    QTemporaryDir dir;
    int asked = 0;
};

TEST_F(NlmReports, OneModuleWithAndWithoutItsMemory)
{
    TNlmListForm &page = Open();
    EXPECT_TRUE(page.CanPrint());
    Choose(page, "ACMEBKUP.NLM");
    struct Case
    {
        const char *what;
        bool memory;
    };
    // One page goes through both states, but each pass prints to its own file, so the second
    // cannot read back the first one's report.
    for (const Case c : {Case{"memory shown", true}, Case{"memory not shown", false}}) {
        SCOPED_TRACE(c.what);
        // A click toggles the box, so it is made only when the box is not yet in the wanted state.
        if (page.ShowMemRequirements().isChecked() != c.memory)
            page.ShowMemRequirements().click();
        QApplication::processEvents();
        TNlmReportDetails details;
        // Fatal on failure, as the details are examined next: the memory slices must be there
        // exactly when the box is checked.
        ASSERT_TRUE(NlmReportDetailsOf(page, details));
        EXPECT_EQ(details.Slices.empty(), !c.memory);

        TPrnNlmDlg dialog(page, QStringLiteral("FS1"));
        EXPECT_EQ(dialog.rbNLM->text(), "About module ACMEBKUP.NLM");
        dialog.rbNLM->setChecked(true);
        const QString out = Out(c.memory ? "memory.pdf" : "plain.pdf");
        PrintTo(out, true);
        dialog.OKBtn->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        const QString text = PdfText(out);
        EXPECT_TRUE(text.contains("About module ACMEBKUP.NLM")) << text.toStdString();
        // The -layout option keeps a table row on one line: the name, two columns without spaces,
        // then the description. The " +" leaves the column widths open.
        EXPECT_TRUE(
            text.contains(QRegularExpression("ACMEBKUP.NLM +\\S+ +\\S+ +Acme Backup Agent")))
            << text.toStdString();
        EXPECT_TRUE(text.contains("(C) Acme Software 2001"));
        EXPECT_TRUE(text.contains("Resource tags"));
        // The expected tags are taken from the page itself, so the report is held to what the user
        // sees there.
        for (int i = 0; i < page.TagList().topLevelItemCount(); ++i)
            EXPECT_TRUE(text.contains(page.TagList().topLevelItem(i)->text(0)));
        EXPECT_EQ(text.contains("Memory Requirements"), c.memory);
        EXPECT_EQ(text.contains(QRegularExpression("% +Code")), c.memory);
        // The figure is escaped because it may hold characters such as a dot, which mean something
        // else in a pattern.
        EXPECT_EQ(text.contains(QRegularExpression(
                      "Total: +" + QRegularExpression::escape(page.TotalFigure().text()))),
                  c.memory);
    }
}

TEST_F(NlmReports, TheListHasEveryModuleInThePagesOrderACancelledSetupKeepsTheDialog)
{
    TNlmListForm &page = Open();
    Choose(page, "ACMEBKUP.NLM");
    // The page sorted by name, descending: the report follows.
    page.NLMList().sortByColumn(TNlmListForm::colName, Qt::DescendingOrder);
    // Read after the sort, so these names are the order the report has to repeat.
    QStringList names;
    for (int row = 0; row < page.SortModel().rowCount(); ++row)
        names << page.SortModel().index(row, 0).data().toString();
    ASSERT_GT(names.size(), 3);

    const std::vector<TNlmReportModule> modules = NlmReportModulesOf(page);
    ASSERT_EQ(modules.size(), std::size_t(names.size()));
    for (const TNlmReportModule &module : modules)
        EXPECT_FALSE(module.Picture.isEmpty()) << module.Name.toStdString();

    TPrnNlmDlg dialog(page, QStringLiteral("FS1"));
    // With a module selected both reports can be chosen, so the list is picked explicitly.
    dialog.rbAllNlms->setChecked(true);
    PrintTo(Out("cancelled.pdf"), false);
    dialog.OKBtn->click();
    EXPECT_EQ(asked, 1);
    // The result is still 0 and no file exists: the cancelled setup neither accepted the dialog
    // nor printed, and the same dialog can be used again below.
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_FALSE(QFile::exists(Out("cancelled.pdf")));

    PrintTo(Out("list.pdf"), true);
    dialog.OKBtn->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const QString text = PdfText(Out("list.pdf"));
    EXPECT_TRUE(text.contains("Loadad NLM's on server FS1")) << text.toStdString();
    // Each name is searched from where the previous one was found. A missing name gives -1, which
    // is not above at - 1 even at the start, where at is 0. With at 500, a hit at 620 passes,
    // while a name standing only at 300 is not found and fails. The max keeps the position after a
    // failure, so the later names are still checked.
    qsizetype at = 0;
    for (const QString &name : names) {
        const qsizetype found = text.indexOf(name, at);
        EXPECT_GT(found, at - 1) << name.toStdString() << " out of order";
        at = std::max(at, found);
    }
    // The copyright under the description; none for a module without one.
    EXPECT_TRUE(text.contains(
        QRegularExpression(QStringLiteral("Acme Backup Agent *\n *") +
                           QRegularExpression::escape(QStringLiteral("(C) Acme Software 2001")))))
        << text.toStdString();
    EXPECT_TRUE(text.contains("Plain Module"));
}

TEST_F(NlmReports, WithoutASelectedModuleOnlyTheListIsOffered)
{
    TNlmListForm &page = Open();
    // An invalid index clears the current row, which leaves the page without a module to report
    // on.
    page.NLMList().setCurrentIndex(QModelIndex());
    QApplication::processEvents();
    TPrnNlmDlg dialog(page, QStringLiteral("FS1"));
    EXPECT_FALSE(dialog.rbNLM->isEnabled());
    EXPECT_TRUE(dialog.rbAllNlms->isChecked());
    EXPECT_TRUE(dialog.OKBtn->isEnabled());
    EXPECT_EQ(dialog.ChosenReport().Title, "Loadad NLM's on server FS1");
}

} // namespace
