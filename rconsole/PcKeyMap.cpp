#include "rconsole/PcKeyMap.h"

#include "platform/CodePage.h"

#include <QtCore/QByteArray>
#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace rconsole {

namespace {

// Extended keys of a PC keyboard by scan code, in the order normal, Shift, Ctrl, Alt. A code
// with a character in its low byte sends that character.
struct TKeyRow
{
    std::uint8_t Scan;
    std::array<std::uint16_t, 4> Codes;
};

constexpr std::array<TKeyRow, 30> KeyTable = {{
    {0x3B, {0x3B00, 0x5400, 0x5E00, 0x6800}}, // F1
    {0x3C, {0x3C00, 0x5500, 0x5F00, 0x6900}}, // F2
    {0x3D, {0x3D00, 0x5600, 0x6000, 0x6A00}}, // F3
    {0x3E, {0x3E00, 0x5700, 0x6100, 0x6B00}}, // F4
    {0x3F, {0x3F00, 0x5800, 0x6200, 0x6C00}}, // F5
    {0x40, {0x4000, 0x5900, 0x6300, 0x6D00}}, // F6
    {0x41, {0x4100, 0x5A00, 0x6400, 0x6E00}}, // F7
    {0x42, {0x4200, 0x5B00, 0x6500, 0x6F00}}, // F8
    {0x43, {0x4300, 0x5C00, 0x6600, 0x7000}}, // F9
    {0x44, {0x4400, 0x5D00, 0x6700, 0x7100}}, // F10
    {0x85, {0x8500, 0x8700, 0x8900, 0x8B00}}, // F11
    {0x86, {0x8600, 0x8800, 0x8A00, 0x8C00}}, // F12
    {0x48, {0x4800, 0x4838, 0x8D00, 0x9800}}, // Up
    {0x50, {0x5000, 0x5032, 0x9100, 0xA000}}, // Down
    {0x4B, {0x4B00, 0x4B34, 0x7300, 0x9B00}}, // Left
    {0x4D, {0x4D00, 0x4D36, 0x7400, 0x9D00}}, // Right
    {0x47, {0x4700, 0x4737, 0x7700, 0x9700}}, // Home
    {0x4F, {0x4F00, 0x4F31, 0x7500, 0x9F00}}, // End
    {0x49, {0x4900, 0x4939, 0x8400, 0x9900}}, // Page Up
    {0x51, {0x5100, 0x5133, 0x7600, 0xA100}}, // Page Down
    {0x52, {0x5200, 0x5230, 0x9200, 0xA200}}, // Insert
    {0x53, {0x5300, 0x532E, 0x9300, 0xA300}}, // Delete
    {0x4C, {0x4C00, 0x4C35, 0x8F00, 0x9C00}}, // keypad 5
    {0x0E, {0x0E08, 0x0E08, 0x0E7F, 0x0E00}}, // Backspace
    {0x0F, {0x0F09, 0x0F00, 0x9400, 0xA500}}, // Tab
    {0x1C, {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00}}, // Enter
    {0x01, {0x011B, 0x011B, 0x011B, 0x0100}}, // Esc
    {0x4A, {0x4A2D, 0x4A2D, 0x8E00, 0x4A00}}, // keypad minus
    {0x4E, {0x4E2B, 0x4E2B, 0x9000, 0x4E00}}, // keypad plus
    {0x37, {0x372A, 0x372A, 0x372A, 0x3700}}, // keypad star
}};

// The scan code of a key that goes through the table, 0 for one that is handled as extended
// but has no scan code of its own, nothing for a key that is not extended. Backspace, Tab and
// Esc are not extended: the server gets their characters.
std::optional<int> ExtendedScan(int Key, bool Keypad)
{
    if (Key >= Qt::Key_F1 && Key <= Qt::Key_F10)
        return 0x3B + (Key - Qt::Key_F1);
    switch (Key) {
    case Qt::Key_F11:
        return 0x85;
    case Qt::Key_F12:
        return 0x86;
    case Qt::Key_Up:
        return 0x48;
    case Qt::Key_Down:
        return 0x50;
    case Qt::Key_Left:
        return 0x4B;
    case Qt::Key_Right:
        return 0x4D;
    case Qt::Key_Home:
        return 0x47;
    case Qt::Key_End:
        return 0x4F;
    case Qt::Key_PageUp:
        return 0x49;
    case Qt::Key_PageDown:
        return 0x51;
    case Qt::Key_Insert:
        return 0x52;
    case Qt::Key_Delete:
        return 0x53;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 0x1C;
    case Qt::Key_Select:
    case Qt::Key_Print:
        return 0;
    default:
        break;
    }
    if (!Keypad)
        return std::nullopt;
    switch (Key) {
    case Qt::Key_Asterisk:
        return 0x37;
    case Qt::Key_Plus:
        return 0x4E;
    case Qt::Key_Minus:
        return 0x4A;
    // Keypad slash shares the main slash's scan code, which has no row: it sends nothing.
    case Qt::Key_Slash:
        return 0x35;
    default:
        return std::nullopt;
    }
}

struct TKeyId
{
    int Vk;   // the key's virtual-key number on a PC
    int Scan; // its scan code on a US keyboard
};

// Where a key sits on a PC keyboard, for Alt combinations. Shifted symbols count as the key
// that carries them, since Alt+Shift+2 arrives as '@'.
std::optional<TKeyId> PcKeyOf(int Key, bool Keypad)
{
    if (Keypad) {
        constexpr std::array<int, 10> DigitScans = {0x52, 0x4F, 0x50, 0x51, 0x4B,
                                                    0x4C, 0x4D, 0x47, 0x48, 0x49};
        if (Key >= Qt::Key_0 && Key <= Qt::Key_9)
            return TKeyId{0x60 + (Key - Qt::Key_0), DigitScans[std::size_t(Key - Qt::Key_0)]};
        if (Key == Qt::Key_Period || Key == Qt::Key_Comma)
            return TKeyId{0x6E, 0x53};
    }
    if (Key >= Qt::Key_A && Key <= Qt::Key_Z) {
        constexpr std::array<std::pair<const char *, int>, 3> Rows = {
            {{"QWERTYUIOP", 0x10}, {"ASDFGHJKL", 0x1E}, {"ZXCVBNM", 0x2C}}};
        for (const auto &[Letters, First] : Rows) {
            for (int i = 0; Letters[i] != '\0'; ++i) {
                if (Letters[i] == Key)
                    return TKeyId{Key, First + i};
            }
        }
    }
    // Each key of the top row and the punctuation keys: unshifted, shifted, virtual key, scan.
    struct TSymbolKey
    {
        char Plain;
        char Shifted;
        int Vk;
        int Scan;
    };
    constexpr std::array<TSymbolKey, 21> Symbols = {{
        {'1', '!', 0x31, 0x02},  {'2', '@', 0x32, 0x03}, {'3', '#', 0x33, 0x04},
        {'4', '$', 0x34, 0x05},  {'5', '%', 0x35, 0x06}, {'6', '^', 0x36, 0x07},
        {'7', '&', 0x37, 0x08},  {'8', '*', 0x38, 0x09}, {'9', '(', 0x39, 0x0A},
        {'0', ')', 0x30, 0x0B},  {'-', '_', 0xBD, 0x0C}, {'=', '+', 0xBB, 0x0D},
        {'[', '{', 0xDB, 0x1A},  {']', '}', 0xDD, 0x1B}, {';', ':', 0xBA, 0x27},
        {'\'', '"', 0xDE, 0x28}, {'`', '~', 0xC0, 0x29}, {'\\', '|', 0xDC, 0x2B},
        {',', '<', 0xBC, 0x33},  {'.', '>', 0xBE, 0x34}, {'/', '?', 0xBF, 0x35},
    }};
    for (const TSymbolKey &S : Symbols) {
        if (Key == S.Plain || Key == S.Shifted)
            return TKeyId{S.Vk, S.Scan};
    }
    return std::nullopt;
}

std::uint16_t CharacterCode(int Key, Qt::KeyboardModifiers Modifiers, const QString &Text,
                            int CodePage)
{
    const bool Ctrl = Modifiers.testFlag(Qt::ControlModifier);
    switch (Key) {
    case Qt::Key_Backspace:
        return Ctrl ? 0x7F : 0x08;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return 0x09;
    case Qt::Key_Escape:
        return 0x1B;
    default:
        break;
    }
    // Ctrl+letter is the letter's control code, whatever text the platform gives with it (none,
    // or the letter itself); AltGr, which some platforms report as Ctrl+Alt, types its text.
    const bool AltGr = Modifiers.testAnyFlags(Qt::AltModifier | Qt::GroupSwitchModifier);
    if (Ctrl && !AltGr && Key >= Qt::Key_A && Key <= Qt::Key_Z)
        return std::uint16_t(Key - Qt::Key_A + 1);
    if (Text.size() != 1)
        return 0;
    const char16_t Ch = Text.front().unicode();
    if (Ch < 0x80)
        return Ch;
    const QByteArray Oem = platform::unicodeToOem(Text, CodePage);
    // A character the page cannot hold would reach the console as '?'; better to send nothing.
    if (Oem.size() != 1 || Oem.front() == '?')
        return 0;
    return std::uint8_t(Oem.front());
}

} // namespace

std::uint16_t PCKeyCode(int Key, Qt::KeyboardModifiers Modifiers, const QString &Text, int CodePage)
{
    const bool Keypad = Modifiers.testFlag(Qt::KeypadModifier);
    // AltGr types national characters; only the left Alt makes Alt combinations.
    const bool Alt =
        Modifiers.testFlag(Qt::AltModifier) && !Modifiers.testFlag(Qt::GroupSwitchModifier);

    if (const std::optional<int> Scan = ExtendedScan(Key, Keypad)) {
        const auto Row = std::find_if(KeyTable.begin(), KeyTable.end(),
                                      [&](const TKeyRow &R) { return R.Scan == *Scan; });
        if (Row == KeyTable.end())
            return 0;
        const std::size_t Column = Alt                                       ? 3
                                   : Modifiers.testFlag(Qt::ShiftModifier)   ? 1
                                   : Modifiers.testFlag(Qt::ControlModifier) ? 2
                                                                             : 0;
        const std::uint16_t Code = Row->Codes[Column];
        return (Code & 0xFF) != 0 ? std::uint16_t(Code & 0xFF) : Code;
    }

    if (Alt) {
        // Only keys from the digit 2 on make Alt combinations; Alt+0, Alt+1 and Alt+Space
        // send nothing.
        const std::optional<TKeyId> Id = PcKeyOf(Key, Keypad);
        if (!Id || Id->Vk <= 0x31)
            return 0;
        return std::uint16_t(Id->Scan << 8);
    }
    return CharacterCode(Key, Modifiers, Text, CodePage);
}

} // namespace rconsole
