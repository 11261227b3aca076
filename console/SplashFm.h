#pragma once
// The splash window of the console: borderless, in front of everything, centred on the screen,
// shown while the program starts. It stays until the main window has been shown and at least
// MinimumShowTime has passed since the splash was made, measured by the library's tick count
// (nw::TickCount, which tests move by hand). Main thread.

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QWidget>
#include <cstdint>
#include <functional>

class QLabel;

namespace console {

class TSplash : public QWidget
{
    Q_OBJECT
public:
    // 3/100000 of a day.
    static constexpr std::int64_t MinimumShowTime = 2592;

    // Takes the start time, shows the wait cursor and becomes the splash of the program.
    explicit TSplash(QWidget *parent = nullptr);
    ~TSplash() override;

    // The splash while it lives, else nullptr.
    static TSplash *Current();
    // Hides the splash for a moment (a login dialog must not come up behind it).
    static void HideCurrent();
    // Called when the main window is shown: the cursor comes back; MainWindow is disabled
    // until the splash's time is up, then the splash goes, the window is enabled again and
    // Then runs (the window's start that needs it enabled). Only the first call counts, a
    // later one runs nothing; without a splash Then runs at once.
    static void CloseSplash(QWidget *MainWindow, std::function<void()> Then = {});

    std::int64_t StartTime() const { return FStartTime; }
    bool Closing() const { return FClosing; }
    // Ends the splash when its time is up; runs from its timer, and tests call it after moving
    // the tick count.
    void CheckDue();

    QLabel *Panel1 = nullptr;
    QLabel *lblBETA = nullptr;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void Finish();

    std::int64_t FStartTime;
    QPointer<QWidget> FMainWindow;
    std::function<void()> FThen;
    QTimer FDueTimer;
    bool FClosing = false;
    bool FCursorShown = false;
};

} // namespace console
