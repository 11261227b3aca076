#pragma once
// Context help: a help file and a context number, as every window of the suite asks for it.
// The text the help engine is driven with is built here; a program with a display installs
// the window that shows the topic. Any thread may ask; the handler reaches the main thread.

#include <QtCore/QString>
#include <functional>

namespace platform {

// The macro that opens the topic in the help file's auxiliary window:
// JC("ZP5.HLP>Aux",1000) for "/opt/nodewarden/ZP5.HLP" and 1000. The file's folder is dropped.
QString helpMacro(const QString &helpFile, int context);

using HelpHandler = std::function<void(const QString &helpFile, int context)>;
// Installs handler and answers the one it replaces.
HelpHandler setHelpHandler(HelpHandler handler);
// Without a handler the request goes to the log.
void showHelp(const QString &helpFile, int context);

} // namespace platform
