#pragma once
// The worker threads' stop-and-wait on a display: the question to the user and the switch of
// the main window; and the error box of the directory tree walks. Main thread only.

#include "nw/RThreads.h"
#include "nw/uDir.h"

#include <functional>

class QWidget;

namespace nw {

// Asks with a warning box, Abort and Retry, whether to go on waiting for a worker.
TThreadWaitAnswer AskThreadWait(QWidget *parent = nullptr);

// Disables the application's main window (the visible top-level main window, else the active
// window) and returns what enables it again; empty when there is none or it is already
// disabled, so that nested waits leave it to the outermost.
std::function<void()> DisableMainWindow();

// Shows a tree walk's failure in an error box with OK and Abort; closing the box answers Abort.
TDirWalkAnswer AskDirWalkError(const QString &Message, QWidget *parent = nullptr);

// Makes the two stop-and-wait functions the library's hooks, and AskDirWalkError its tree
// walks' error box.
void InstallThreadPromptUi();

} // namespace nw
