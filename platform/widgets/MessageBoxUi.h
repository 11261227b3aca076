#pragma once
// The message boxes of a program with a display: installs the box behind
// platform::showMessage. A call from a worker thread waits for the box on the main thread.

namespace platform {

// Main thread, after the application object exists.
void installMessageBoxUi();

} // namespace platform
