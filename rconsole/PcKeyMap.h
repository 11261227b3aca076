#pragma once
// The PC key map: what a key typed into the remote console sends to the server's console, as
// the PC keyboard of a server would have sent it. Pure; any thread.

#include <QtCore/QString>
#include <QtCore/qnamespace.h>
#include <cstdint>

namespace rconsole {

// The PC keyboard code a key press sends to a server console: a character 1-255 in the code
// page, or an extended key's scan code << 8; 0 when the press sends nothing. Alt here is the
// left Alt key; AltGr lets its character through.
std::uint16_t PCKeyCode(int Key, Qt::KeyboardModifiers Modifiers, const QString &Text,
                        int CodePage);

} // namespace rconsole
