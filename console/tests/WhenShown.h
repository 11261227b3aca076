#pragma once
// Answers a modal dialog a test opens: the step runs on the dialog once it is up. Main thread
// only, like a test body.

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <functional>
#include <gtest/gtest.h>

namespace console::testing {

// Runs Step on the modal dialog of type T once it is shown.
template <typename T> void WhenShown(std::function<void(T &)> Step)
{
    QTimer::singleShot(0, [Step] {
        auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        Step(*dialog);
    });
}

} // namespace console::testing
