// The blocker's page on a lab world: the state controls by the agent, the state sent only when
// the user chooses one, the log followed by its stamp, the agent seen at once after Load,
// printing (the lines, and a PDF), and the plug-in library as the console loads it.
#include "MulaWorld.h"
#include "plugins/antivirus/MulaPage.h"
#include "plugins/toolpage/ToolPageIntf.h"

#include <QtCore/QPluginLoader>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <memory>

using namespace mula;
using mula::testing::MulaWorldTest;

namespace {

// Open gives a page that has been refreshed once, so tests start from controls that already show
// the agent's condition.
class MulaPageTest : public MulaWorldTest
{
public:
    std::unique_ptr<TMulaPage> Open()
    {
        auto page = std::make_unique<TMulaPage>(nullptr);
        page->SetCurrRef(ref);
        EXPECT_TRUE(page->Refresh(false).Ok());
        return page;
    }
    // Asks through a second page, so that the answer comes from the agent and not from anything
    // the page under test holds.
    int AgentState()
    {
        TMulaPage probe(nullptr);
        probe.SetCurrRef(ref);
        return probe.GetProtectionState();
    }
};

} // namespace

// One page is refreshed before and after the agent starts, so the controls must change in place.
// Index -1 is the combo box's way of showing no choice at all.
TEST_F(MulaPageTest, StateControlsFollowTheAgent)
{
    auto page = Open();
    ASSERT_EQ(page->CurrentSheet(), toolpage::TToolSheet::Control);
    EXPECT_TRUE(page->ALoad->isEnabled());
    EXPECT_FALSE(page->AUnload->isEnabled());
    EXPECT_FALSE(page->StateCombo->isEnabled());
    EXPECT_EQ(page->StateCombo->currentIndex(), -1);
    EXPECT_EQ(page->Panels[3]->text(), QStringLiteral("The NLM is not currently loaded"));

    RunAgent();
    ASSERT_TRUE(page->Refresh(false).Ok());
    EXPECT_FALSE(page->ALoad->isEnabled());
    EXPECT_TRUE(page->AUnload->isEnabled());
    EXPECT_TRUE(page->StateCombo->isEnabled());
    EXPECT_EQ(page->StateCombo->currentIndex(), 0) << "the file's default state";
    EXPECT_EQ(page->Panels[3]->text(), QString());
}

TEST_F(MulaPageTest, SendsTheStateOnlyWhenTheUserChoosesOne)
{
    RunAgent();
    auto page = Open();
    // setCurrentIndex does not send activated, which Qt keeps for the user's own choice. The agent
    // must therefore still answer 0, or each update of the box would send a state back.
    page->StateCombo->setCurrentIndex(2); // as an update sets it
    EXPECT_EQ(AgentState(), 0);
    // Sending the signal by hand leaves the box at index 2, so the 1 the agent answers must come
    // from the signal's argument.
    Q_EMIT page->StateCombo->activated(1); // the user's choice
    EXPECT_EQ(AgentState(), 1);
}

// Load asks the server and shows the agent at once: a "not registered" the library cached
// before the load does not hide it.
TEST_F(MulaPageTest, ShowsTheAgentRightAfterLoadAndUnload)
{
    // Open already looks for the agent while it is not running, which gives the library its chance
    // to cache the negative answer. No Refresh follows the clicks, so LoadClick and UnloadClick
    // have to update the controls themselves.
    auto page = Open();
    ASSERT_TRUE(page->ALoad->isEnabled());
    page->LoadClick();
    EXPECT_TRUE(page->StateCombo->isEnabled());
    EXPECT_TRUE(page->AUnload->isEnabled());
    page->UnloadClick();
    EXPECT_FALSE(page->StateCombo->isEnabled());
    EXPECT_TRUE(page->ALoad->isEnabled());
}

TEST_F(MulaPageTest, ProtectingRefusesTheTestPatternAndTheLogFollowsItsStamp)
{
    RunAgent();
    auto page = Open();
    // In state 2 the write is refused and no file is left on disk; OnDisk answers "<missing>" for
    // a file that is not there.
    Q_EMIT page->StateCombo->activated(2);
    EXPECT_EQ(WriteInfected("\\\\FS1\\SYS\\PUBLIC\\X.EXE"), lab::server::blocker::WriteRefused);
    EXPECT_EQ(OnDisk("PUBLIC/X.EXE"), QByteArray("<missing>"));
    ASSERT_TRUE(page->Refresh(true).Ok());
    EXPECT_TRUE(page->Viewer->toPlainText().contains(
        QStringLiteral("Blocked write of infected file SYS:PUBLIC\\X.EXE")))
        << page->Viewer->toPlainText().toStdString();
    EXPECT_TRUE(page->AClearLog->isEnabled());

    // Autoupdate off: the log stands still, the state box still follows the agent.
    page->CB_Refresh->setChecked(false);
    // In state 1 the infected file is written but still logged, which gives the log a new line for
    // the page to miss while autoupdate is off.
    Q_EMIT page->StateCombo->activated(1);
    EXPECT_EQ(WriteInfected("\\\\FS1\\SYS\\PUBLIC\\Y.EXE"), nwc::cc::Success);
    // Clears the box so that the 1 expected below can only have been put there by the Refresh.
    page->StateCombo->setCurrentIndex(-1);
    ASSERT_TRUE(page->Refresh(true).Ok());
    EXPECT_FALSE(page->Viewer->toPlainText().contains(QStringLiteral("Y.EXE")));
    EXPECT_EQ(page->StateCombo->currentIndex(), 1);
    page->CB_Refresh->setChecked(true);
    // The line missed while autoupdate was off must now appear, although nothing was written in
    // between.
    ASSERT_TRUE(page->Refresh(true).Ok());
    EXPECT_TRUE(page->Viewer->toPlainText().contains(
        QStringLiteral("Infected file written SYS:PUBLIC\\Y.EXE")));
}

TEST_F(MulaPageTest, ShowsTheLogsSizeAndItsLastPage)
{
    // 2499 letters and a line break make 2500 bytes, about 2.44 KB, and the panel shows 2: the
    // size is not rounded up.
    world.file("FS1", "SYS:ETC\\MULA.LOG", QByteArray(2499, 'a') + '\n');
    auto page = Open();
    EXPECT_EQ(page->Panels[2]->text(), QStringLiteral("File size 2 KB"));

    // A log longer than a page shows its end, from a whole line on.
    QByteArray big;
    // Stops with the first line that takes the log past a page plus 100 bytes, so it overshoots by
    // less than a line. That is enough to need a second page and far too little for a third.
    for (int i = 0; big.size() <= ViewerPageBytes + 100; ++i)
        big += "line " + QByteArray::number(i) + "\r\n";
    world.file("FS1", "SYS:ETC\\MULA.LOG", big);
    ASSERT_TRUE(page->Refresh(false).Ok());
    const QString shown = page->Viewer->toPlainText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("line ")));
    // The last 20 bytes may begin inside a line, such as "ne 1233\r\nline 1234\r\n". Without the
    // carriage returns and the final break they can be found in the viewer's text.
    EXPECT_TRUE(shown.contains(QString::fromLatin1(big.right(20)).remove(u'\r').trimmed()));
    EXPECT_LE(shown.size(), ViewerPageBytes);
    EXPECT_EQ(page->PageCount(), 2);
    EXPECT_FALSE(page->ALaterPage->isEnabled());

    // The earlier page holds the log's first lines, and the two pages hold every line once.
    ASSERT_TRUE(page->AEarlierPage->isEnabled());
    page->AEarlierPage->trigger();
    const QString earlier = page->Viewer->toPlainText();
    EXPECT_TRUE(earlier.startsWith(QStringLiteral("line 0\n")));
    EXPECT_FALSE(page->AEarlierPage->isEnabled());
    // Each page's text lacks its last line break, so one is added to each before comparing with
    // the whole log. A line lost, cut or repeated where the pages meet would break the equality.
    EXPECT_EQ(earlier + u'\n' + shown + u'\n', QString::fromLatin1(big).remove(u'\r'));
    page->ALaterPage->trigger();
    EXPECT_EQ(page->Viewer->toPlainText(), shown);
}

TEST(MulaPrint, PrintsAllLinesOrTheSelection)
{
    const QStringList lines{QStringLiteral("abcdef"), QStringLiteral("ghijkl"),
                            QStringLiteral("mnopqr")};
    const struct
    {
        const char *name;
        bool selection;
        int startLine, startColumn, endLine, endColumn;
        QStringList printed;
    } cases[] = {
        {"all", false, 0, 0, 0, 0, lines},
        {"lines 1 to 2, from column 2 to column 3",
         true,
         0,
         2,
         1,
         3,
         {QStringLiteral("  cdef"), QStringLiteral("ghi")}},
        {"within one line", true, 1, 1, 1, 4, {QStringLiteral(" hij")}},
        {"whole lines", true, 1, 0, 2, 6, {QStringLiteral("ghijkl"), QStringLiteral("mnopqr")}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(
            PrintLines(lines, c.selection, c.startLine, c.startColumn, c.endLine, c.endColumn),
            c.printed)
            << c.name;
    // A line of 2000 characters is too long for one printed line, so the first printed one must be
    // exactly full. value(0) gives an empty string for an empty list, which fails the check
    // instead of crashing.
    EXPECT_EQ(PrintLines({QString(2000, u'x')}).value(0).size(), PrintLineChars);
}

TEST_F(MulaPageTest, PrintsTheLogToPdf)
{
    world.file("FS1", "SYS:ETC\\MULA.LOG", "first line of the log\r\nsecond line\r\n");
    auto page = Open();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pdf = dir.filePath(QStringLiteral("log.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    page->PrintLog(printer, false);
    QProcess text;
    // Reads the text back with the external pdftotext tool, where "-" sends the result to standard
    // output. Where the tool cannot be started, waitForFinished answers false and the test fails.
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString out = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QStringLiteral("first line of the log"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("second line"))) << out.toStdString();
}

TEST_F(MulaPageTest, TheLibraryServesTheBlockersPage)
{
    QPluginLoader loader(QStringLiteral(MULA_TPX));
    // A library that does not load gives a null instance, and the cast then gives null too, so a
    // single check covers both a failed load and a missing interface.
    auto *factory = qobject_cast<toolpage::IToolPageFactory *>(loader.instance());
    ASSERT_NE(factory, nullptr) << loader.errorString().toStdString();
    EXPECT_EQ(loader.metaData()
                  .value(QStringLiteral("MetaData"))
                  .toObject()
                  .value(QStringLiteral("Caption")),
              QStringLiteral("Antivirus"));
}
