// Pictures of the console for a person to look at, taken on a real display (Xvfb) when the
// build has one: the splash, the main window on the 5.x server and at its minimum size, the
// agent-install view on the 4.11 server of the default network, the server button's drop-down
// on the bindery server and the help window over the options dialog. Each picture is checked
// for what it must show.

#include "console/ServerDropDown.h"
#include "console/SplashFm.h"
#include "console/tests/MainWorld.h"
#include "console/uInstallNLMForm.h"
#include "console/uSetings.h"
#include "nw/widgets/FormViewer.h"
#include "platform/widgets/HelpWindow.h"
#include "testsupport/Screenshot.h"

#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtGui/QScreen>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>

namespace {

using namespace console;
using console::testing::MainWorldTest;

class Screenshots : public MainWorldTest
{
protected:
    Screenshots()
    {
        previousTicks = nw::SetTickSource([this] { return now; });
    }
    ~Screenshots() override
    {
        delete TSplash::Current();
        nw::SetTickSource(previousTicks);
    }

    // The picture written, read back.
    static QImage Take(QWidget &Widget, const QString &Name)
    {
        const QString file = testsupport::saveScreenshot(Widget, Name);
        EXPECT_FALSE(file.isEmpty()) << Name.toStdString();
        return QImage(file);
    }

    // What the screen shows where the windows stand, windows over windows as a user sees them.
    static QImage TakeScreen(const QList<QWidget *> &Windows, const QString &Name)
    {
        QRect area;
        for (const QWidget *window : Windows)
            area |= window->frameGeometry();
        QScreen *screen = Windows.first()->screen();
        const QPixmap shot = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
        const QString folder =
            qEnvironmentVariableIsSet("NW_TEST_OUTPUT")
                ? qEnvironmentVariable("NW_TEST_OUTPUT")
                : QDir::temp().filePath(QStringLiteral("nodewarden-test-output"));
        QDir().mkpath(folder);
        const QString file = QDir(folder).filePath(Name + QStringLiteral(".png"));
        EXPECT_TRUE(shot.save(file)) << Name.toStdString();
        return shot.toImage();
    }

    std::int64_t now = 0;
    nw::TickSource previousTicks;
};

TEST_F(Screenshots, Splash)
{
    auto *splash = new TSplash;
    splash->show();
    QApplication::processEvents();
    const QImage picture = Take(*splash, QStringLiteral("kord-splash"));
    ASSERT_FALSE(picture.isNull());
    // A file keeps no device pixel ratio: the picture has the splash's size in pixels.
    EXPECT_EQ(picture.size(), splash->size() * splash->devicePixelRatio());
    // The silver panel under the dark picture.
    EXPECT_LT(qGray(picture.pixel(picture.width() / 2, picture.height() / 4)), 110);
    EXPECT_GT(qGray(picture.pixel(4, picture.height() - 8)), 180);
}

TEST_F(Screenshots, MainWindowOnTheFiveServer)
{
    TMainForm &form = Show();
    Select("FS1");
    form.ConnectTo->setEditText(QStringLiteral("FS1"));
    form.ShowContext(QString());
    QApplication::processEvents();
    const QImage picture = Take(form, QStringLiteral("kord-main-fs1"));
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(form.NoPagePanel->isVisible());
    EXPECT_FALSE(form.lbContext->text().isEmpty());
    // Every caption of the bars fits its button.
    for (QToolButton *button : form.findChildren<QToolButton *>()) {
        if (button->isVisible() && !button->text().isEmpty() &&
            button->toolButtonStyle() != Qt::ToolButtonIconOnly) {
            EXPECT_GE(button->width(), button->sizeHint().width())
                << button->objectName().toStdString();
        }
    }
}

TEST_F(Screenshots, InstallViewOnTheFourElevenServer)
{
    TMainForm &form = Show();
    Select("FS2");
    form.ConnectTo->setEditText(QStringLiteral("FS2"));
    QApplication::processEvents();
    ASSERT_EQ(form.ClientViewer->Active(), form.InstallForm);
    ASSERT_TRUE(form.InstallForm->isVisible());
    const QImage picture = Take(form, QStringLiteral("kord-install-fs2"));
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(form.InstallForm->BtnInstall->isVisible());
}

TEST_F(Screenshots, MainWindowAtItsMinimumSize)
{
    // With the status bar, which holds the window wider, and without it, at the narrowest.
    const std::pair<bool, const char *> cases[] = {{true, "kord-main-minimum"},
                                                   {false, "kord-main-narrowest"}};
    TMainForm &form = Show();
    Select("FS1");
    form.ConnectTo->setEditText(QStringLiteral("FS1"));
    for (const auto &[statusBar, name] : cases) {
        form.mm_StatusBar->setChecked(statusBar);
        QApplication::processEvents();
        form.resize(form.minimumSize());
        // A new row of the bars reaches the window's layout in a few event rounds.
        for (int round = 0; round < 3; ++round)
            QApplication::processEvents();
        const QImage picture = Take(form, QString::fromLatin1(name));
        ASSERT_FALSE(picture.isNull());
        // The server box and its button stand whole inside the window.
        for (QWidget *control :
             {static_cast<QWidget *>(form.ConnectTo), static_cast<QWidget *>(form.sbt_Servers)}) {
            const QRect shown(control->mapTo(&form, QPoint(0, 0)), control->size());
            EXPECT_TRUE(form.rect().contains(shown)) << name;
            EXPECT_GE(control->width(), control->minimumWidth()) << name;
            EXPECT_TRUE(control->isVisible()) << name;
        }
    }
}

TEST_F(Screenshots, TheServerButtonOnTheBinderyServer)
{
    world.login("LEGACY", "SUPERVISOR", "nodewarden");
    TMainForm &form = Show();
    Select("LEGACY");
    form.ConnectTo->setEditText(QStringLiteral("LEGACY"));
    form.sbt_Servers->click();
    QApplication::processEvents();
    ASSERT_TRUE(form.NDSDropDown->isVisible());
    EXPECT_FALSE(form.NDSDropDown->Note().isEmpty());
    const QImage picture =
        TakeScreen({&form, form.NDSDropDown}, QStringLiteral("kord-tree-legacy"));
    EXPECT_FALSE(picture.isNull());
    form.NDSDropDown->close();
}

TEST_F(Screenshots, HelpOverTheOptionsDialog)
{
    const platform::HelpHandler previous = platform::installHelpWindow();
    TSettingsDlg settings;
    form = std::make_unique<TMainForm>(&settings);
    form->show();
    QApplication::processEvents();
    Select("FS1");
    bool taken = false;
    QTimer::singleShot(0, &settings, [&] {
        auto *tree = settings.findChild<QTreeWidget *>(QStringLiteral("ParamTree"));
        tree->setCurrentItem(
            tree->findItems(QStringLiteral("Highlighting"), Qt::MatchExactly | Qt::MatchRecursive)
                .value(0));
        settings.findChild<QPushButton *>(QStringLiteral("HelpBtn"))->click();
        QApplication::processEvents();
        if (platform::HelpWindow *help = platform::helpWindow()) {
            QApplication::processEvents();
            const QImage picture =
                TakeScreen({form.get(), &settings, help}, QStringLiteral("kord-help-over-options"));
            taken = !picture.isNull() && help->isVisible();
            Take(*help, QStringLiteral("kord-help-options"));
            help->showContents();
            QApplication::processEvents();
            Take(*help, QStringLiteral("kord-help-contents"));
        }
        settings.reject();
    });
    form->mm_Options->trigger();
    EXPECT_TRUE(taken);
    platform::setHelpHandler(previous);
    delete platform::helpWindow();
}

} // namespace
