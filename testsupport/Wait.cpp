#include "testsupport/Wait.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>
#include <thread>

namespace testsupport {

namespace {

void askAgain(const std::function<bool()> &ready, const std::function<void()> &act,
              const QString &what, const QDeadlineTimer &deadline, std::chrono::milliseconds bound,
              int interval)
{
    QTimer::singleShot(interval, [=] {
        if (ready())
            act();
        else if (deadline.hasExpired()) {
            ADD_FAILURE() << "waited " << bound.count() / 1000.0 << " s for " << what.toStdString()
                          << ", and it did not come";
            // A window that is up but never got ready would keep the test in its loop.
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
        } else
            askAgain(ready, act, what, deadline, bound, 5);
    });
}

::testing::AssertionResult waitLoop(const std::function<bool()> &done, const QString &what,
                                    std::chrono::milliseconds bound, bool events)
{
    const QDeadlineTimer deadline(bound);
    while (!done()) {
        if (deadline.hasExpired())
            return ::testing::AssertionFailure() << "waited " << bound.count() / 1000.0 << " s for "
                                                 << what.toStdString() << ", and it did not come";
        if (events) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (done())
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return ::testing::AssertionSuccess();
}

} // namespace

::testing::AssertionResult waitUntil(const std::function<bool()> &done, const QString &what,
                                     std::chrono::milliseconds bound)
{
    return waitLoop(done, what, bound, true);
}

::testing::AssertionResult waitUntilWithoutEvents(const std::function<bool()> &done,
                                                  const QString &what,
                                                  std::chrono::milliseconds bound)
{
    return waitLoop(done, what, bound, false);
}

void whenReady(const std::function<bool()> &ready, const std::function<void()> &act,
               const QString &what, std::chrono::milliseconds bound)
{
    // First as soon as the event loop turns, as a window shown at once wants it; then every few
    // milliseconds, leaving the processor to what is being waited for.
    askAgain(ready, act, what, QDeadlineTimer(bound), bound, 0);
}

} // namespace testsupport
