// Pictures of the tools page in the main window on FS1, at 100% and 200%, on a real display when
// the build has one: the tool shown beside the list, and the panel while a tool could not be
// opened. Each picture is checked for what it must show.
#include "console/FToolsForm.h"
#include "console/ToolPageX.h"
#include "console/tests/MainWorld.h"
#include "console/tests/ToolWorld.h"
#include "testsupport/Screenshot.h"

#include <QtGui/QImage>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QToolButton>

namespace {

using namespace console;
using namespace console::testing;

class ToolsScreenshots : public MainWorldTest
{
protected:
    static QImage Take(QWidget &Widget, const QString &Name)
    {
        const QString file = testsupport::saveScreenshot(Widget, Name);
        EXPECT_FALSE(file.isEmpty()) << Name.toStdString();
        return QImage(file);
    }
    // The main window on FS1 at the placement of the pictures, its tools page shown.
    TToolsForm *OpenToolsPage()
    {
        TMainForm &form = Show();
        Select("FS1");
        const QSize room = form.screen()->availableGeometry().size() - QSize(40, 60);
        form.resize(QSize(1180, 700).boundedTo(room));
        form.move(0, 0);
        Controls(form).PageButtons[pgTools]->click();
        QApplication::processEvents();
        return form.findChild<TToolsForm *>();
    }
};

TEST_F(ToolsScreenshots, TheToolsPageOnTheFiveServer)
{
    const bool doubled = testsupport::atDoubleScale();
    const QString scale = doubled ? QStringLiteral("@200") : QString();
    const QDir tools(QDir(programDir.path()).filePath(QStringLiteral("tools")));
    QDir().mkpath(tools.path());
    ASSERT_TRUE(QFile::link(Fixture("faketool"), tools.filePath(QStringLiteral("fake.tpx"))));
    ASSERT_TRUE(QFile::link(Fixture("plainlibrary"), tools.filePath(QStringLiteral("plain.tpx"))));

    TToolsForm *page = OpenToolsPage();
    TMainForm &form = *MainForm();
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->isVisible());
    ASSERT_NE(page->ToolControl(), nullptr) << boxes.size();
    QApplication::processEvents();
    EXPECT_FALSE(Take(form, QStringLiteral("kord-tools-fs1") + scale).isNull());
    EXPECT_EQ(page->ToolControl()->Widget()->geometry(),
              QRect(2, 2, page->ToolPanel().width() - 4, page->ToolPanel().height() - 4));

    // The library that is no plug-in: reported, and the panel says so.
    boxes.clear();
    page->ToolsView().setCurrentRow(1);
    QApplication::processEvents();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(page->ToolControl(), nullptr);
    EXPECT_TRUE(page->EmptyNote().isVisible());
    EXPECT_FALSE(Take(form, QStringLiteral("kord-tools-failed") + scale).isNull());
    if (!doubled) {
        const QString failed = testsupport::runCurrentTestAtDoubleScale();
        EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
    }
}

// The scheduler, the console's first real tool, on FS1 with the server's own schedule.
TEST_F(ToolsScreenshots, TheSchedulerOnTheFiveServer)
{
    const bool doubled = testsupport::atDoubleScale();
    const QString scale = doubled ? QStringLiteral("@200") : QString();
    const QDir tools(QDir(programDir.path()).filePath(QStringLiteral("tools")));
    QDir().mkpath(tools.path());
    ASSERT_TRUE(
        QFile::link(QStringLiteral(NW_RIBO_TPX), tools.filePath(QStringLiteral("ribo.tpx"))));

    TToolsForm *page = OpenToolsPage();
    TMainForm &form = *MainForm();
    ASSERT_TRUE(page);
    ASSERT_EQ(page->ToolsView().count(), 1);
    EXPECT_EQ(page->ToolsView().item(0)->text(), QStringLiteral("Scheduler"));
    ASSERT_NE(page->ToolControl(), nullptr) << (boxes.empty() ? "" : boxes[0].Text.toStdString());
    EXPECT_TRUE(boxes.empty()) << boxes[0].Text.toStdString();
    QApplication::processEvents();
    EXPECT_FALSE(Take(form, QStringLiteral("kord-tools-scheduler-fs1") + scale).isNull());
    if (!doubled) {
        const QString failed = testsupport::runCurrentTestAtDoubleScale();
        EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
    }
}

} // namespace
