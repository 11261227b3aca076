/*
 * Checks the translation of a Qt key event, given as key, modifiers and text, into the 16-bit code
 * of a PC keyboard. A table of cases goes through one loop under code page 437, and a last check
 * repeats the call under page 850. Each case stands alone, so rows can be added in any order.
 */
#include "rconsole/PcKeyMap.h"

#include <gtest/gtest.h>

using namespace rconsole;

TEST(PcKeyMap, KeysMapToPcKeyboardCodes)
{
    const Qt::KeyboardModifiers None;
    const struct Case
    {
        const char *Name;
        int Key;
        // The same key can change its result with these: a plain slash gives '/', one with
        // KeypadModifier gives 0, and GroupSwitchModifier beside Alt lets the text '@' through.
        Qt::KeyboardModifiers Modifiers;
        // May disagree with the key: Ctrl+C comes with \x03, with nothing or with "c", and must
        // give 0x03 each time.
        const char16_t *Text;
        // Character codes fit in the low byte; codes such as 0x3B00 for F1 leave it zero and use
        // the high one. 0 means the key yields no code.
        std::uint16_t Code;
    } Cases[] = {
        {"F1", Qt::Key_F1, None, u"", 0x3B00},
        {"Alt+F2", Qt::Key_F2, Qt::AltModifier, u"", 0x6900},
        {"Shift+F11", Qt::Key_F11, Qt::ShiftModifier, u"", 0x8700},
        {"Ctrl+F12", Qt::Key_F12, Qt::ControlModifier, u"", 0x8A00},
        {"Ctrl+Left", Qt::Key_Left, Qt::ControlModifier, u"", 0x7300},
        {"Enter", Qt::Key_Return, None, u"\r", 0x0D},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, u"\r", 0x0D},
        {"Ctrl+Enter", Qt::Key_Return, Qt::ControlModifier, u"\r", 0x0A},
        {"Alt+Enter", Qt::Key_Return, Qt::AltModifier, u"", 0x1C00},
        {"Shift+Up", Qt::Key_Up, Qt::ShiftModifier, u"", 0x38},
        {"Alt before Shift", Qt::Key_Home, Qt::AltModifier | Qt::ShiftModifier, u"", 0x9700},
        {"Delete", Qt::Key_Delete, None, u"\x7f", 0x5300},
        {"keypad star", Qt::Key_Asterisk, Qt::KeypadModifier, u"*", 0x2A},
        {"Alt+keypad minus", Qt::Key_Minus, Qt::AltModifier | Qt::KeypadModifier, u"", 0x4A00},
        {"keypad slash", Qt::Key_Slash, Qt::KeypadModifier, u"/", 0},
        {"slash", Qt::Key_Slash, None, u"/", '/'},
        {"left Alt+A", Qt::Key_A, Qt::AltModifier, u"a", 0x1E00},
        {"Alt+Shift+2", Qt::Key_At, Qt::AltModifier | Qt::ShiftModifier, u"@", 0x0300},
        {"Alt+1", Qt::Key_1, Qt::AltModifier, u"1", 0},
        {"AltGr+Q", Qt::Key_At, Qt::AltModifier | Qt::GroupSwitchModifier, u"@", '@'},
        {"a", Qt::Key_A, None, u"a", 'a'},
        {"e acute", Qt::Key_Eacute, None, u"\u00e9", 0x82},
        {"euro, not in the page", Qt::Key_unknown, None, u"\u20ac", 0},
        {"Ctrl+C", Qt::Key_C, Qt::ControlModifier, u"\x03", 0x03},
        {"Ctrl+C without text", Qt::Key_C, Qt::ControlModifier, u"", 0x03},
        {"Ctrl+C with the letter as text", Qt::Key_C, Qt::ControlModifier, u"c", 0x03},
        {"AltGr+E as Ctrl+Alt", Qt::Key_E,
         Qt::ControlModifier | Qt::AltModifier | Qt::GroupSwitchModifier, u"\u00e9", 0x82},
        {"Backspace", Qt::Key_Backspace, None, u"\b", 0x08},
        {"Ctrl+Backspace", Qt::Key_Backspace, Qt::ControlModifier, u"", 0x7F},
        {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, u"", 0x09},
        {"Esc", Qt::Key_Escape, None, u"\x1b", 0x1B},
        {"Shift alone", Qt::Key_Shift, Qt::ShiftModifier, u"", 0},
    };
    for (const Case &C : Cases) {
        // The name tells which row failed, as the loop goes on after a mismatch.
        EXPECT_EQ(PCKeyCode(C.Key, C.Modifiers, QString::fromUtf16(C.Text), 437), C.Code) << C.Name;
    }
    // Page 437 has no U+00D8, so this result depends on the page argument being used.
    EXPECT_EQ(PCKeyCode(Qt::Key_unknown, None, QStringLiteral("\u00d8"), 850), 0x9D);
}
