#pragma once
// Bounded waits of tests. A test that waits for something that never comes fails at the bound,
// saying what it waited for, where it would otherwise spin until CTest cuts the whole suite off.
// The bound is generous, far beyond what a loaded machine of two cores needs: it is no timing
// assertion. Main thread only, like a test body.

#include <QtCore/QDeadlineTimer> // for a test's loop of its own bounded by WaitBound
#include <QtCore/QString>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>

namespace testsupport {

inline constexpr std::chrono::milliseconds WaitBound = std::chrono::seconds(120);

// Handles the application's events until done answers true, resting a little between rounds so
// that the threads being waited for get the processor. A failure naming what once bound passed.
// Not from inside a queued call (QTimer::singleShot(0, ...), a queued slot): the events posted
// meanwhile, the workers' hand-overs among them, wait until that call ends, so what the worker
// would bring never comes. There, whenReady looks from the event loop itself.
::testing::AssertionResult waitUntil(const std::function<bool()> &done, const QString &what,
                                     std::chrono::milliseconds bound = WaitBound);

// The same without handling events, for a wait on another thread's progress that needs none.
::testing::AssertionResult waitUntilWithoutEvents(const std::function<bool()> &done,
                                                  const QString &what,
                                                  std::chrono::milliseconds bound = WaitBound);

// Runs act from the event loop once ready answers true, asking every few milliseconds: for a
// step inside a window that a call of the test shows modally. Once bound has passed without it,
// the test fails naming what, act never runs, and the modal window up then is closed, so that
// the call that shows it returns.
void whenReady(const std::function<bool()> &ready, const std::function<void()> &act,
               const QString &what, std::chrono::milliseconds bound = WaitBound);

} // namespace testsupport
