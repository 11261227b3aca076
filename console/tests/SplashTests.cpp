// The splash: how long it stays, measured by the library's tick count that the tests move.

#include "console/SplashFm.h"
#include "nw/NwClient.h"

#include <QtCore/QPointer>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <gtest/gtest.h>

namespace {

using console::TSplash;

class Splash : public ::testing::Test
{
protected:
    Splash()
    {
        previous = nw::SetTickSource([this] { return now; });
    }
    ~Splash() override
    {
        delete TSplash::Current();
        nw::SetTickSource(previous);
    }

    // Lets a closed splash go as the event loop would.
    static void DeleteClosed()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::int64_t now = 1'000'000;
    nw::TickSource previous;
    QWidget mainWindow;
};

TEST_F(Splash, StaysUntilTheMainWindowIsShownAndItsTimeIsUp)
{
    QPointer<TSplash> splash = new TSplash;
    splash->show();
    now += 1000;
    mainWindow.show();
    TSplash::CloseSplash(&mainWindow);
    EXPECT_EQ(TSplash::Current(), splash.data());
    EXPECT_FALSE(mainWindow.isEnabled());

    now += TSplash::MinimumShowTime - 1000 - 1;
    splash->CheckDue();
    EXPECT_EQ(TSplash::Current(), splash.data());
    EXPECT_FALSE(mainWindow.isEnabled());

    now += 1;
    splash->CheckDue();
    EXPECT_EQ(TSplash::Current(), nullptr);
    EXPECT_TRUE(mainWindow.isEnabled());
    DeleteClosed();
    EXPECT_TRUE(splash.isNull());
}

TEST_F(Splash, AMainWindowShownLateClosesItAtOnce)
{
    QPointer<TSplash> splash = new TSplash;
    splash->show();
    now += TSplash::MinimumShowTime + 500;
    TSplash::CloseSplash(&mainWindow);
    EXPECT_EQ(TSplash::Current(), nullptr);
    EXPECT_TRUE(mainWindow.isEnabled());
    DeleteClosed();
    EXPECT_TRUE(splash.isNull());
}

TEST_F(Splash, OnlyTheFirstCloseCounts)
{
    QPointer<TSplash> splash = new TSplash;
    TSplash::CloseSplash(&mainWindow);
    QWidget other;
    TSplash::CloseSplash(&other);
    EXPECT_TRUE(other.isEnabled());
    EXPECT_FALSE(mainWindow.isEnabled());

    now += TSplash::MinimumShowTime;
    splash->CheckDue();
    DeleteClosed();
    ASSERT_TRUE(splash.isNull());
    // Without a splash nothing happens at all.
    TSplash::CloseSplash(&other);
    EXPECT_TRUE(other.isEnabled());
}

TEST_F(Splash, AMainWindowIsNeverLeftDisabled)
{
    auto *splash = new TSplash;
    TSplash::CloseSplash(&mainWindow);
    ASSERT_FALSE(mainWindow.isEnabled());
    delete splash;
    EXPECT_TRUE(mainWindow.isEnabled());
    EXPECT_EQ(TSplash::Current(), nullptr);
}

TEST_F(Splash, ABorderlessWindowInFrontCentredWithItsLine)
{
    auto *splash = new TSplash;
    EXPECT_TRUE(splash->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(splash->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(splash->Panel1->text(),
              QStringLiteral("Advanced monitoring, management,  configuration tool for NetWare"));
    splash->show();
    EXPECT_FALSE(splash->lblBETA->isVisible());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE((splash->geometry().center() - screen.center()).manhattanLength(), 2);
    // The line fits its panel.
    EXPECT_LE(splash->Panel1->fontMetrics().horizontalAdvance(splash->Panel1->text()),
              splash->Panel1->width());
}

} // namespace
