// The stop-and-wait prompt and main-window switch on the offscreen platform. Boxes are answered
// from the event loop they run, never after a delay.
#include "nw/Hook.h"
#include "nw/NwClient.h"
#include "nw/widgets/ThreadPromptUi.h"
#include "testsupport/Wait.h"

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMessageBox>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

using namespace nw;
using namespace std::chrono_literals;

namespace {

struct SeenBox
{
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    bool mainWindowEnabled = true;
};

// Answers the next message box with button once its event loop runs; looks again every few
// milliseconds until the box is up.
void AnswerNextBox(QMessageBox::StandardButton button, SeenBox &seen, QWidget *mainWindow = nullptr)
{
    const auto shown = [] {
        return qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    };
    testsupport::whenReady([shown] { return shown() != nullptr; },
                           [=, &seen] {
                               QMessageBox *box = shown();
                               seen.text = box->text();
                               seen.icon = box->icon();
                               seen.buttons = box->standardButtons();
                               seen.mainWindowEnabled = mainWindow ? mainWindow->isEnabled() : true;
                               box->button(button)->click();
                           },
                           QStringLiteral("the message box"));
}

TEST(ThreadPromptUi, AsksWithAWarningAbortAndRetryAndAnswersTheButton)
{
    struct Case
    {
        QMessageBox::StandardButton click;
        TThreadWaitAnswer answer;
    } cases[] = {
        {QMessageBox::Retry, TThreadWaitAnswer::Retry},
        {QMessageBox::Abort, TThreadWaitAnswer::Abort},
    };
    for (const Case &c : cases) {
        SeenBox seen;
        AnswerNextBox(c.click, seen);
        EXPECT_EQ(AskThreadWait(), c.answer);
        EXPECT_EQ(seen.text, QStringLiteral("Application is waiting for the thread.\nYou may "
                                            "wait another 20 sec. or abort the application"));
        EXPECT_EQ(seen.icon, QMessageBox::Warning);
        EXPECT_EQ(seen.buttons, QMessageBox::Abort | QMessageBox::Retry);
    }
}

// Closes the next modal box as the user would with its title bar, once it is up.
void CloseNextBox()
{
    QTimer::singleShot(0, qApp, [] {
        if (QWidget *box = QApplication::activeModalWidget())
            box->close();
        else
            CloseNextBox();
    });
}

TEST(ThreadPromptUi, ClosingTheBoxKeepsWaiting)
{
    CloseNextBox();
    EXPECT_EQ(AskThreadWait(), TThreadWaitAnswer::Retry);
}

TEST(ThreadPromptUiWindow, DisablesTheMainWindowAndLeavesAnAlreadyDisabledOneToItsOwner)
{
    EXPECT_FALSE(DisableMainWindow()); // no window at all

    QMainWindow window;
    window.show();
    std::function<void()> enable = DisableMainWindow();
    ASSERT_TRUE(enable);
    EXPECT_FALSE(window.isEnabled());

    // A wait inside that wait must not enable the window when it ends.
    std::function<void()> inner = DisableMainWindow();
    if (inner)
        inner();
    EXPECT_FALSE(window.isEnabled());

    enable();
    EXPECT_TRUE(window.isEnabled());
}

// The control that had the keyboard has it again once the wait is over, so that a user of the
// keys goes on where they were: disabling the window took the focus away.
TEST(ThreadPromptUiWindow, TheFocusComesBackWhenTheWindowIsEnabledAgain)
{
    QMainWindow window;
    auto *edit = new QLineEdit(&window);
    window.setCentralWidget(edit);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), edit);
    std::function<void()> enable = DisableMainWindow();
    ASSERT_TRUE(enable);
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
    enable();
    EXPECT_EQ(QApplication::focusWidget(), edit);
}

// Holds its pass until the test lets it go.
class HeldWorker : public TRestartableThread
{
public:
    ~HeldWorker() override { Shutdown(); }
    void Release()
    {
        std::lock_guard lock(FGateLock);
        FReleased = true;
        FGate.notify_all();
    }

protected:
    void DoExecute() override
    {
        std::unique_lock lock(FGateLock);
        FGate.wait(lock, [this] { return FReleased; });
    }

private:
    std::mutex FGateLock;
    std::condition_variable FGate;
    bool FReleased = false;
};

TEST(ThreadPromptUiInstalled, WaitForIdleAsksOverADisabledMainWindowAndAbortEndsTheProcess)
{
    // Each clock reading is a second later, so the limit comes without real waiting.
    std::atomic<std::int64_t> now{0}; // read by the worker too
    const ScopedSet restoreClock(SetTickSource, [&] { return now += 1001; });
    int exitCode = 0;
    const ScopedSet restoreExit(SetProcessExit, [&](int code) { exitCode = code; });
    // What the installation replaces comes back after the test.
    const ScopedSet restorePrompt(SetThreadWaitPrompt, nullptr);
    const ScopedSet restoreDisabler(SetMainWindowDisabler, nullptr);
    const ScopedSet restoreWalkPrompt(SetDirWalkErrorPrompt, nullptr);
    InstallThreadPromptUi();

    QMainWindow window;
    window.show();
    HeldWorker worker;
    worker.Restart();
    SeenBox seen;
    AnswerNextBox(QMessageBox::Abort, seen, &window);
    worker.WaitForIdle();

    EXPECT_FALSE(seen.mainWindowEnabled);
    EXPECT_EQ(seen.icon, QMessageBox::Warning);
    EXPECT_NE(exitCode, 0);
    EXPECT_TRUE(window.isEnabled());
    worker.Release();
    worker.WaitFor();
}

} // namespace
