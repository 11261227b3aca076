// The server page in the main window on lab worlds: a server opens on it at "General" with its
// figures read, the login status following the server's console; the tree on FS1, on LEGACY (3.12)
// and for a user without console rights; groups listing their members; a statistics list kept
// current as the clock runs; the tree rebuilt for another server keeping the node chosen; the keys
// of the tree; sub-pages not in this console saying so; the search path, configuration files and
// logs in their sub-pages.
#include "console/FFileEditPage.h"
#include "console/FFileViewPage.h"
#include "console/FSearchPathForm.h"
#include "console/FServerInfoPage.h"
#include "console/ServerSubPageKinds.h"
#include "console/StatViewer.h"
#include "console/tests/MainWorld.h"
#include "nw/widgets/ReportPreview.h"
#include "platform/MessageBox.h"

#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTableView>
#include <QtWidgets/QTreeWidget>
#include <chrono>

namespace {

using namespace console;
using console::testing::Controls;
using console::testing::MainWorldTest;

QStringList TreeLines(QTreeWidget &Tree)
{
    QStringList lines;
    const std::function<void(QTreeWidgetItem *, int)> walk = [&](QTreeWidgetItem *Item, int Depth) {
        if (Item->data(0, TServerInfoForm::PlaceholderRole).toBool())
            return;
        lines.append(QString(Depth, QLatin1Char(' ')) + Item->text(0));
        for (int i = 0; i < Item->childCount(); ++i)
            walk(Item->child(i), Depth + 1);
    };
    for (int i = 0; i < Tree.topLevelItemCount(); ++i)
        walk(Tree.topLevelItem(i), 0);
    return lines;
}

class ServerPage : public MainWorldTest
{
protected:
    using MainWorldTest::MainWorldTest;

    TServerInfoForm &Open(const QString &Server)
    {
        TMainForm &form = Show();
        Select(Server);
        QApplication::processEvents();
        EXPECT_EQ(form.Controller().CurrentPage(), pgServerInfo);
        auto *page = form.findChild<TServerInfoForm *>();
        EXPECT_TRUE(page && page->isVisible());
        return *page;
    }
    static QString Value(TServerInfoForm &Page, const QString &Caption)
    {
        auto *info = qobject_cast<TSrvInfoForm *>(Page.SubPage());
        if (!info)
            return QStringLiteral("<no information page>");
        return info->Value(Caption)->text();
    }
};

TEST_F(ServerPage, AServerOpensOnItsGeneralInformation)
{
    TServerInfoForm &page = Open("FS1");
    EXPECT_EQ(page.SelectedPath(), "Information\\General");
    EXPECT_EQ(page.Header().text(), "General");
    EXPECT_EQ(Value(page, "Name:"), "FS1");
    EXPECT_EQ(Value(page, "Version:"), "5.00 rev 0");
    EXPECT_EQ(Value(page, "TTS Level:"), "1");
    EXPECT_EQ(Value(page, "SFT Level:"), "2");
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}$").match(Value(page, "Serial Number:")).hasMatch())
        << Value(page, "Serial Number:").toStdString();
    for (const char *caption :
         {"Up Time:", "Server Time:", "Total memory:", "Processor:", "Number of processors:",
          "Cache buffers:", "Dirty cache buffers:", "Directory cache buffers:",
          "Long term cache hits:", "Used memory:"})
        EXPECT_NE(Value(page, caption), "?") << caption;
    EXPECT_FALSE(Value(page, "Cache buffers:").isEmpty());
    EXPECT_EQ(Value(page, "Login Status:"), "Enabled");
}

TEST_F(ServerPage, TheLoginStatusFollowsTheServersConsole)
{
    TServerInfoForm &page = Open("FS1");
    const struct
    {
        const char *typed;
        const char *shown;
    } steps[] = {{"DISABLE LOGIN", "Disabled"}, {"ENABLE LOGIN", "Enabled"}};
    for (const auto &step : steps) {
        SCOPED_TRACE(step.typed);
        world.typeAtConsole("FS1", QLatin1String(step.typed));
        page.Refresh(true);
        EXPECT_EQ(Value(page, "Login Status:"), QLatin1String(step.shown));
    }
}

TEST_F(ServerPage, TheTreeOnFS1ListsStatisticsCategoriesFilesAndSearchPath)
{
    TServerInfoForm &page = Open("FS1");
    const QStringList lines = TreeLines(page.NavigationTree());
    for (const char *line : {"Information", " General", " Memory", "  Cache", " Network",
                             "  Known Servers", " Other...", "  NCP Extensions", "Configuration",
                             " Parameters", "  All", " Files", " Search Path", "System Logs"})
        EXPECT_TRUE(lines.contains(QLatin1String(line))) << line;
    // The SET categories of the server follow "All".
    const qsizetype all = lines.indexOf(QStringLiteral("  All"));
    ASSERT_GE(all, 0);
    EXPECT_TRUE(lines.value(all + 1).startsWith(QStringLiteral("  ")));
    EXPECT_NE(lines.value(all + 1), QStringLiteral(" Files"));
}

TEST_F(ServerPage, LegacyShowsOnlyWhatA312ServerHas)
{
    world.login("LEGACY", "SUPERVISOR", "nodewarden");
    TServerInfoForm &page = Open("LEGACY");
    QStringList lines = TreeLines(page.NavigationTree());
    lines.removeAll(QStringLiteral(" Search Path")); // present exactly when its agent runs
    EXPECT_EQ(lines,
              (QStringList{"Information", " General", "Configuration", " Files", "System Logs"}));
    EXPECT_EQ(Value(page, "Name:"), "LEGACY");
}

class ServerPageWithoutRights : public ServerPage
{
protected:
    ServerPageWithoutRights() : ServerPage(testsupport::LabWorld::EmptyNetwork)
    {
        world.tree("ORVEK", "O=ORVEK")
            .user("ORVEK", "CN=BOB.O=ORVEK", "pw")
            .server("FS9", 4, 11, "ORVEK", "O=ORVEK");
        world.login("FS9", "CN=BOB.O=ORVEK", "pw");
    }
};

TEST_F(ServerPageWithoutRights, AUserWithoutConsoleRightsSeesNoMemoryParametersOrLslRows)
{
    TServerInfoForm &page = Open("FS9");
    QStringList lines = TreeLines(page.NavigationTree());
    lines.removeAll(QStringLiteral(" Search Path"));
    EXPECT_EQ(lines, (QStringList{"Information", " General", " Network", "  LAN/WAN Drivers",
                                  "  Protocols", "  IPX & SPX", "  Known Networks",
                                  "  Known Servers", "Configuration", " Files", "System Logs"}));

    // The server answers its login status to console operators only: the row stays unread.
    EXPECT_EQ(Value(page, "Name:"), "FS9");
    EXPECT_EQ(Value(page, "Login Status:"), "?");
}

// A statistics list the server gave nothing for (here: no server to ask) has nothing to print:
// the user is told so and no empty page is previewed.
TEST_F(ServerPage, AnEmptyStatisticsListHasNothingToPrint)
{
    TStatForm form([] { return nwc::ConnRef(0); });
    form.ShowStatistics(QStringLiteral("Information\\Memory\\Cache"));
    ASSERT_EQ(form.Viewer().Model().rowCount(), 0);
    EXPECT_TRUE(form.CanPrint());
    QStringList said;
    const platform::MessageHandler before = platform::setMessageHandler(
        [&said](platform::MessageKind, const QString &Text, platform::MessageButtons) {
            said << Text;
            return platform::MessageAnswer::Ok;
        });
    form.Print();
    platform::setMessageHandler(before);
    EXPECT_EQ(said, QStringList{"The server gave no statistics to print."});
    EXPECT_EQ(nw::TfrmNetScapePreview::Current(), nullptr);
}

TEST_F(ServerPage, AGroupListsItsMembersAndAClickOpensOne)
{
    TServerInfoForm &page = Open("FS1");
    ASSERT_TRUE(page.SelectPath("information\\NETWORK"));
    EXPECT_EQ(page.SubPage(), nullptr);
    EXPECT_TRUE(page.SubNodes().isVisible());
    EXPECT_EQ(page.SubNodes().count(), 7);
    EXPECT_EQ(page.Header().text(), "Network");
    QListWidgetItem *ipx = page.SubNodes().findItems("IPX & SPX", Qt::MatchExactly).value(0);
    ASSERT_TRUE(ipx);
    const QRect rect = page.SubNodes().visualItemRect(ipx);
    QTest::mouseClick(page.SubNodes().viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_EQ(page.SelectedPath(), "Information\\Network\\IPX & SPX");
    auto *stats = qobject_cast<TStatForm *>(page.SubPage());
    ASSERT_TRUE(stats);
    EXPECT_FALSE(page.SubNodes().isVisible());
    EXPECT_EQ(stats->Viewer().StatType(), "IPXSPX");
    EXPECT_GT(stats->Viewer().Model().rowCount(), 0);
}

TEST_F(ServerPage, StatisticsMoveWithTheClockAndOnlyChangedRowsAreRepainted)
{
    TServerInfoForm &page = Open("FS1");
    ASSERT_TRUE(page.SelectPath("Information\\Memory\\Cache"));
    auto *stats = qobject_cast<TStatForm *>(page.SubPage());
    ASSERT_TRUE(stats);
    TStatViewer &viewer = stats->Viewer();
    const int rows = viewer.Model().rowCount();
    ASSERT_GT(rows, 10);
    EXPECT_EQ(viewer.LastRepainted(), -1); // the first read sets the rows

    const QStringList before = viewer.GetLines();
    world.clock().advance(std::chrono::minutes(5));
    page.Refresh(true);
    const QStringList after = viewer.GetLines();
    EXPECT_EQ(viewer.Model().rowCount(), rows);
    int changed = 0;
    for (int i = 0; i < rows; ++i)
        changed += before.value(i) != after.value(i) ? 1 : 0;
    EXPECT_GT(changed, 0);
    // The rows repainted are those that changed, not the whole list.
    EXPECT_EQ(viewer.LastRepainted(), changed);
    EXPECT_LT(changed, rows);
    // The selected counter's help text shows below the list.
    int explained = 0;
    for (int row = 0; row < rows; ++row) {
        viewer.View().setCurrentIndex(viewer.Model().index(row, 0));
        explained += viewer.StatInfo().toPlainText().isEmpty() ? 0 : 1;
    }
    EXPECT_GT(explained, rows / 2);
    EXPECT_EQ(StatHelpName("Cache Hits:"), "Cache Hits");
    EXPECT_EQ(StatHelpName("Cache Hits::"), "Cache Hits:");
    // A moving row is drawn blue.
    const int moved = int(std::find_if(before.begin(), before.end(),
                                       [&](const QString &Line) { return !after.contains(Line); }) -
                          before.begin());
    EXPECT_EQ(viewer.Model().index(moved, 0).data(Qt::ForegroundRole).value<QBrush>().color(),
              QColor(Qt::blue));
}

TEST_F(ServerPage, ATimedRefreshReadsTheGeneralInformationAgain)
{
    TServerInfoForm &page = Open("FS1");
    const QString upTime = Value(page, "Up Time:");
    world.clock().advance(std::chrono::hours(2));
    page.Refresh(true);
    EXPECT_NE(Value(page, "Up Time:"), upTime);
}

TEST_F(ServerPage, AnotherServerRebuildsTheTreeAndKeepsTheNodeChosen)
{
    world.login("FS2", "CN=ADMIN.O=ORVEK", "nodewarden");
    TServerInfoForm &page = Open("FS1");
    ASSERT_TRUE(page.SelectPath("Information\\Network\\Known Servers"));
    Select("FS2");
    QApplication::processEvents();
    EXPECT_EQ(page.SelectedPath(), "Information\\Network\\Known Servers");
    // Choosing a path that is not in the tree leaves the selection.
    EXPECT_FALSE(page.SelectPath("Information\\Nowhere"));
    EXPECT_EQ(page.SelectedPath(), "Information\\Network\\Known Servers");
}

TEST_F(ServerPage, EnterOpensAGroupAtItsFirstMemberAndEscapeGoesBack)
{
    TServerInfoForm &page = Open("FS1");
    ASSERT_TRUE(page.SelectPath("Information\\Memory"));
    page.NavigationTree().setFocus();
    QTest::keyClick(&page.NavigationTree(), Qt::Key_Return);
    EXPECT_EQ(page.SelectedPath(), "Information\\Memory\\Cache");
    QTest::keyClick(&page.NavigationTree(), Qt::Key_Escape);
    EXPECT_EQ(page.SelectedPath(), "Information\\Memory");
    EXPECT_FALSE(page.NavigationTree().currentItem()->isExpanded());
}

TEST_F(ServerPage, EveryLeafHostsItsOwnSubPage)
{
    TServerInfoForm &page = Open("FS1");
    for (const char *path :
         {"Configuration\\Parameters\\All", "Information\\Network\\Known Servers",
          "Configuration\\Search Path", "Information\\Memory\\Cache"}) {
        ASSERT_TRUE(page.SelectPath(path)) << path;
        ASSERT_TRUE(page.SubPage()) << path;
        EXPECT_FALSE(qobject_cast<TMissingSubPage *>(page.SubPage())) << path;
        EXPECT_TRUE(page.SubPage()->isVisible()) << path;
    }
}

// The search path lists the server's directories; a configuration file of the table opens in
// its editor, one of the DOS partition through the agent; a log opens in the log viewer.
TEST_F(ServerPage, SearchPathFilesAndLogsOpenInTheirSubPages)
{
    TServerInfoForm &page = Open("FS1");
    ASSERT_TRUE(page.SelectPath("Configuration\\Search Path"));
    auto *paths = qobject_cast<TSearchPathSubPage *>(page.SubPage());
    ASSERT_TRUE(paths);
    EXPECT_TRUE(paths->isVisible());

    // The file nodes are filled when their group is first chosen.
    ASSERT_TRUE(page.SelectPath("Configuration\\Files"));
    ASSERT_TRUE(page.SelectPath("System Logs"));
    const QStringList lines = TreeLines(page.NavigationTree());
    for (const char *line : {"  Autoexec.ncf", "  Startup.ncf", " Console log"})
        EXPECT_TRUE(lines.contains(QLatin1String(line))) << line;
    EXPECT_FALSE(lines.contains(QStringLiteral("  Bootconf.sys"))) << "absent on FS1";

    ASSERT_TRUE(page.SelectPath("Configuration\\Files\\Autoexec.ncf"));
    auto *config = qobject_cast<TConfigFileSubPage *>(page.SubPage());
    ASSERT_TRUE(config);
    EXPECT_TRUE(config->Form().IsOpen());
    EXPECT_TRUE(page.CanPrint());
    ASSERT_TRUE(page.SelectPath("Configuration\\Files\\Startup.ncf"));
    EXPECT_EQ(page.SubPage(), config) << "the editor stays for the next file";
    EXPECT_TRUE(config->Form().IsOpen()) << "the DOS partition's file through the agent";

    ASSERT_TRUE(page.SelectPath("System Logs\\Console log"));
    auto *log = qobject_cast<TLogFileSubPage *>(page.SubPage());
    ASSERT_TRUE(log);
    EXPECT_TRUE(log->Form().IsOpen());
}

// A statistics list prints its report: Print opens the preview of "<list> statistics of
// <server>", a row of name and value per counter as the list shows it; the PDF saved from it
// reads the same. The lists of what the server knows have no report, so print is not offered
// on them (and a statistics list that follows offers it again).
TEST_F(ServerPage, AStatisticsListPrintsItsReportThroughThePreview)
{
    TServerInfoForm &page = Open("FS1");
    ASSERT_TRUE(page.SelectPath("Information\\Network\\Known Servers"));
    EXPECT_FALSE(page.CanPrint());
    ASSERT_TRUE(page.SelectPath("Information\\Memory\\Cache"));
    auto *stats = qobject_cast<TStatForm *>(page.SubPage());
    ASSERT_TRUE(stats);
    ASSERT_TRUE(page.CanPrint());
    const QStringList lines = stats->Viewer().GetLines();
    ASSERT_GT(lines.size(), 10);

    page.Print(nullptr);
    QPointer<nw::TfrmNetScapePreview> preview = nw::TfrmNetScapePreview::Current();
    ASSERT_TRUE(preview);
    const nw::TReport &report = preview->Report();
    EXPECT_EQ(report.Title, "Cache statistics of FS1");
    EXPECT_EQ(preview->windowTitle(), "Cache statistics of FS1");
    ASSERT_EQ(report.Items.size(), std::size_t(lines.size()));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QStringList cells = report.Items[std::size_t(i)].Cells;
        EXPECT_EQ(cells.join(QLatin1Char('|')), lines[i]);
        EXPECT_FALSE(cells.value(0).isEmpty()) << lines[i].toStdString();
    }

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("cache.pdf"));
    QString error;
    ASSERT_TRUE(nw::SaveReport(report, pdf, nw::TReportFileFormat::Pdf, error))
        << error.toStdString();
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(60000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(printed.contains(QLatin1String("Cache statistics of FS1")));
    const QString first = lines.first().section(QLatin1Char('|'), 0, 0);
    EXPECT_TRUE(printed.contains(first)) << first.toStdString();
    preview->close();
    QApplication::processEvents();
}

} // namespace
