#pragma once
// The console extender's scripts (SYS:SYSTEM\*.ZSC) as their two readers see them: the
// extender's page on the workstation, which edits them, and the extender's agent on the server,
// which plays them at the console. A script is text in the server's code page, one item per
// line ended by CR LF:
//
//   text    the characters typed, every backslash doubled       LOAD MONITOR
//   screen  "\@" and the name of a console screen                \@System Console
//   delay   "\" and a number of seconds                          \5
//   key     "\" and a key name (keyNames)                        \Enter
//
// A line may carry several items ("abc\5" is the text "abc", then a delay of 5); ";" ends a
// screen or key name. The reader takes every line of the file: an empty line is skipped, a
// Ctrl-Z (26) ends the file, every other byte (255 too) is a character. A script the agent has
// encoded begins with a zero byte and is the agent's alone. Any thread may call these; the
// values are plain.

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <array>
#include <cstdint>
#include <optional>

namespace nwc::fesko {

enum ItemKind : std::uint8_t { ItemText = 1, ItemScreen = 2, ItemDelay = 3, ItemKey = 4 };

struct ScriptItem
{
    std::uint8_t kind = ItemText;
    QByteArray text; // in the server's code page
    friend bool operator==(const ScriptItem &, const ScriptItem &) = default;
};

// The most bytes a script file may hold; a reader refuses larger files.
constexpr qsizetype MaxScriptSize = 1024 * 1024;
// The byte that ends a script's text wherever it stands.
constexpr char EndOfFile = 26;

// Every item of the script's bytes, in order.
QList<ScriptItem> parseScript(const QByteArray &bytes);
// The script's bytes: one line per item, each ended by CR LF. Items that no line can carry
// are left out: a text without characters (it would read back as nothing); CR, LF and Ctrl-Z,
// which would end the line or the file, are left out of every text.
QByteArray encodeScript(const QList<ScriptItem> &items);
// A text item's characters as its line carries them: every backslash doubled.
QByteArray escapeText(const QByteArray &text);
// Whether a script whose file begins with these bytes is one the agent encoded.
bool isEncoded(const QByteArray &head);

// The first line of a new script, ended by CR alone as new scripts always were.
inline constexpr const char *NewScriptLine = "\\@System Console\r";

// The key names a script's key items use, as the key editor offers them.
inline constexpr int KeyNameCount = 52;
extern const std::array<const char *, KeyNameCount> KeyNames;
// The PC keyboard code of a key name (any case), a character in the low byte or an extended
// key's scan code in the high byte. Besides KeyNames the agent takes "Up" and "End", which
// scripts written by hand use. Nothing for a name it does not know.
std::optional<std::uint16_t> keyCode(const QByteArray &name);

// The agent's encoding: a zero byte, then every byte of the script XOR 0xA5. decodeScript
// answers nothing for bytes that are no encoded script.
QByteArray encodeForAgent(const QByteArray &script);
std::optional<QByteArray> decodeScript(const QByteArray &encoded);

} // namespace nwc::fesko
