#pragma once
// What the main window's server commands decide without a window: the texts of their results,
// when the transaction-tracking command can run, and what the remote console command starts.

#include "console/Options.h"

#include <QtCore/QString>
#include <array>
#include <cstdint>

namespace console {

// "Operation not performed due to the error\rError number 89C6": the code's low word in four
// hexadecimal digits.
QString OperationErrorText(std::uint32_t Code);
// "Disable &login" while the server takes logins, else "Enable &login".
QString LoginStatusCaption(bool Enabled);
QString TtsStatusCaption(bool Enabled);

struct TTtsState
{
    bool Enabled = false;
    QString Why; // why not, naming the server; empty when enabled
};
// The TTS command runs on a server before 4.02 whose status query answered (Code 0), for a
// console operator.
TTtsState TtsCommandState(bool Server, bool Rights, bool Version402, std::uint32_t Code,
                          const QString &Name);

struct TRemoteConsoleStart
{
    QString Program;    // empty: nothing starts, Message says why
    QString Parameters; // the server's name
    QString Message;
};
// Pelto, the console's own remote console, starts from PeltoPath with the server's name. The
// programs of the other choices are DOS and Windows programs of the server's SYS:PUBLIC and
// SYS:SYSTEM that do not run on this workstation.
TRemoteConsoleStart RemoteConsoleStart(TRemoteConsole Choice, const QString &Server,
                                       const QString &PeltoPath);

struct TWebItem
{
    const char *Name;
    const char *Caption;
    const char *Address;
};
const std::array<TWebItem, 3> &WebItems();

} // namespace console
