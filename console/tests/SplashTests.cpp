// The splash: how long it stays, measured by the library's tick count that the tests move.

#include "console/SplashFm.h"
#include "nw/Hook.h"
#include "nw/NwClient.h"

#include <QtCore/QPointer>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {

using console::TSplash;

// Fixture that gives each test a clock starting at 1'000'000 ticks and its own main window. No
// test sleeps: it moves now forward and calls CheckDue itself, so the result does not depend on
// how fast the machine is.
class Splash : public ::testing::Test
{
protected:
    // Removes a splash that a test left up, which would otherwise still be Current() in the next
    // test; deleting null does nothing. The body runs before the members are destroyed, so the
    // main window and the tick source still exist while the splash goes.
    ~Splash() override { delete TSplash::Current(); }

    // Lets a closed splash go as the event loop would.
    static void DeleteClosed()
    {
        // No event loop runs in these tests, so a deferred delete stays queued until it is sent
        // here. The null receiver means the events of every object.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::int64_t now = 1'000'000;
    // Reads now anew at each call, so a test only has to add to it. Declared after now so that it
    // is destroyed first, while the counter its lambda uses still exists.
    nw::ScopedSet restoreTicks{nw::SetTickSource, [this] { return now; }};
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
    // A close asked for too early is only remembered, and the main window stays disabled until the
    // splash has really closed.
    EXPECT_FALSE(mainWindow.isEnabled());

    // 1000 ticks have passed already, so this brings the time shown to MinimumShowTime - 1, the
    // last tick on which the splash must stay. The single tick added next reaches the limit
    // exactly, which counts as due.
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
    // The time is up before the close is asked for, so CloseSplash has to finish on its own,
    // without a CheckDue.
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
    // A second window given while a close is pending is ignored: it is not disabled, and the first
    // one stays the window that waits.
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

TEST_F(Splash, WhatFollowsRunsOnceTheWindowIsEnabledAgainAndTheSplashIsGone)
{
    // Whether the splash was gone and the window enabled when what follows ran.
    std::vector<std::pair<bool, bool>> runs;
    // Notes the state at the moment of the call, because a check after CheckDue returns could not
    // tell which came first.
    auto then = [this, &runs] {
        runs.push_back({TSplash::Current() == nullptr, mainWindow.isEnabled()});
    };
    QPointer<TSplash> splash = new TSplash;
    splash->show();
    TSplash::CloseSplash(&mainWindow, then);
    // The same follow-up is handed over twice, yet one run is expected below: the second call
    // drops its own.
    TSplash::CloseSplash(&mainWindow, then);
    now += TSplash::MinimumShowTime - 1;
    splash->CheckDue();
    EXPECT_TRUE(runs.empty());

    now += 1;
    splash->CheckDue();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs[0].first);
    EXPECT_TRUE(runs[0].second);
    // The closed splash is hidden but not yet deleted, so this must come before DeleteClosed,
    // after which the pointer is null.
    EXPECT_FALSE(splash->isVisible());
    DeleteClosed();
    EXPECT_TRUE(splash.isNull());

    // Without a splash it follows at once.
    TSplash::CloseSplash(&mainWindow, then);
    EXPECT_EQ(runs.size(), 2u);
}

TEST_F(Splash, AMainWindowIsNeverLeftDisabled)
{
    auto *splash = new TSplash;
    int followed = 0;
    TSplash::CloseSplash(&mainWindow, [&followed] { ++followed; });
    ASSERT_FALSE(mainWindow.isEnabled());
    // Deleted with no time passed and the close still pending, so the destructor itself has to
    // enable the window.
    delete splash;
    EXPECT_TRUE(mainWindow.isEnabled());
    EXPECT_EQ(TSplash::Current(), nullptr);
    // What follows the splash is not lost with it.
    QApplication::processEvents();
    // Counted only after pending events have run, so a follow-up that is posted rather than called
    // directly is counted too.
    EXPECT_EQ(followed, 1);
}

TEST_F(Splash, ABorderlessWindowInFrontCentredWithItsLine)
{
    auto *splash = new TSplash;
    EXPECT_TRUE(splash->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(splash->windowFlags() & Qt::WindowStaysOnTopHint);
    // The two blanks after the comma belong to the expected text.
    EXPECT_EQ(splash->Panel1->text(),
              QStringLiteral("Advanced monitoring, management,  configuration tool for NetWare"));
    splash->show();
    // Checked after show(), since a child of a hidden window is never visible and the test would
    // prove nothing.
    EXPECT_FALSE(splash->lblBETA->isVisible());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Two pixels of slack, because QRect::center() rounds to whole pixels when a width or height
    // is even.
    EXPECT_LE((splash->geometry().center() - screen.center()).manhattanLength(), 2);
    // The line fits its panel.
    EXPECT_LE(splash->Panel1->fontMetrics().horizontalAdvance(splash->Panel1->text()),
              splash->Panel1->width());
}

} // namespace
