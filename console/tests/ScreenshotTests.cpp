// Pictures of the console for a person to look at, taken on a real display (Xvfb) when the
// build has one: the splash, the main window on the 5.x server and the agent-install view on
// the 4.11 server of the default network. Each picture is checked for what it must show.

#include "console/SplashFm.h"
#include "console/tests/MainWorld.h"
#include "console/uInstallNLMForm.h"
#include "nw/widgets/FormViewer.h"
#include "testsupport/Screenshot.h"

#include <QtGui/QImage>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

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

} // namespace
