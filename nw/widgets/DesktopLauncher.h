#pragma once
// The launcher of TExecFile for the desktop: programs start as processes of their own, files
// open with the desktop's default application. Main thread only.

#include "nw/Execfile.h"

namespace nw {

std::shared_ptr<TExecLauncher> DesktopLauncher();

} // namespace nw
