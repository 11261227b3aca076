#include "nwclient/FeskoScript.h"

namespace nwc::fesko {

const std::array<const char *, KeyNameCount> KeyNames = {
    "Enter",   "Esc",      "Backspace", "Tab",     "F1",      "F2",      "F3",      "F4",
    "F5",      "F6",       "F7",        "F8",      "F9",      "F10",     "Ctrl-F1", "Ctrl-F2",
    "Ctrl-F3", "Ctrl-F4",  "Ctrl-F5",   "Ctrl-F6", "Ctrl-F7", "Ctrl-F8", "Ctrl-F9", "Ctrl-F10",
    "Shft-F1", "Shft-F2",  "Shft-F3",   "Shft-F4", "Shft-F5", "Shft-F6", "Shft-F7", "Shft-F8",
    "Shft-F9", "Shft-F10", "Alt-F1",    "Alt-F2",  "Alt-F3",  "Alt-F4",  "Alt-F5",  "Alt-F6",
    "Alt-F7",  "Alt-F8",   "Alt-F9",    "Alt-F10", "Ins",     "Del",     "Home",    "Left",
    "Right",   "Down",     "PgUp",      "PgDn"};

namespace {

constexpr int End = -1; // no character left: the end of the file
constexpr int LineEnd = 13;
constexpr std::uint8_t Ctrl = 0xA5; // the agent's encoding key

// The script's characters, with room to push two back. Lines end at CR LF, at CR alone and at
// LF alone; a Ctrl-Z ends the file; every other byte is a character.
class Reader
{
public:
    explicit Reader(const QByteArray &bytes) : bytes_(bytes) {}

    int get()
    {
        if (pushed_ > 0)
            return back_[--pushed_];
        if (at_ >= bytes_.size())
            return End;
        const auto c = std::uint8_t(bytes_.at(at_++));
        if (c == std::uint8_t(EndOfFile)) {
            at_ = bytes_.size();
            return End;
        }
        if (c == '\r') {
            if (at_ < bytes_.size() && bytes_.at(at_) == '\n')
                ++at_;
            return LineEnd;
        }
        if (c == '\n')
            return LineEnd;
        return c;
    }
    void push(int c)
    {
        if (pushed_ < int(back_.size()))
            back_[pushed_++] = c;
    }

private:
    const QByteArray &bytes_;
    qsizetype at_ = 0;
    std::array<int, 2> back_{};
    int pushed_ = 0;
};

struct Token
{
    int kind = 0; // 0: the end of a line or of the file
    QByteArray text;
    bool endOfFile = false;
};

bool isDigit(int c)
{
    return c >= '0' && c <= '9';
}

// Up to CR, ";" or the end; the ";" is taken, a line's end is left for the next token.
QByteArray readName(Reader &in)
{
    QByteArray name;
    for (int c = in.get();; c = in.get()) {
        if (c == End || c == LineEnd) {
            in.push(c);
            return name;
        }
        if (c == ';')
            return name;
        name.append(char(c));
    }
}

// The digits; the character after them stays for the next token.
QByteArray readNumber(Reader &in)
{
    QByteArray digits;
    int c = in.get();
    for (; isDigit(c); c = in.get())
        digits.append(char(c));
    in.push(c);
    return digits;
}

// Up to a line's end, the file's end or a single backslash; a doubled backslash is one.
QByteArray readText(Reader &in)
{
    QByteArray text;
    for (;;) {
        const int c = in.get();
        if (c == End || c == LineEnd) {
            in.push(c);
            return text;
        }
        if (c == '\\') {
            const int next = in.get();
            if (next == '\\') {
                text.append('\\');
                continue;
            }
            in.push(next);
            in.push('\\');
            return text;
        }
        text.append(char(c));
    }
}

Token readToken(Reader &in)
{
    const int c = in.get();
    if (c == End)
        return {0, {}, true};
    if (c == LineEnd)
        return {};
    if (c == '\\') {
        const int next = in.get();
        if (next == '\\')
            return {ItemText, QByteArrayLiteral("\\")};
        if (next == '@')
            return {ItemScreen, readName(in)};
        in.push(next);
        if (isDigit(next))
            return {ItemDelay, readNumber(in)};
        return {ItemKey, readName(in)};
    }
    in.push(c);
    return {ItemText, readText(in)};
}

} // namespace

QList<ScriptItem> parseScript(const QByteArray &bytes)
{
    QList<ScriptItem> items;
    Reader in(bytes);
    QByteArray text;
    for (;;) {
        Token token = readToken(in);
        if (token.kind == ItemText) {
            text += token.text;
            continue;
        }
        // A run of text ends here: it is one item, whatever follows on the line.
        if (!text.isEmpty())
            items.append({ItemText, std::exchange(text, {})});
        if (token.kind != 0)
            items.append({std::uint8_t(token.kind), token.text});
        else if (token.endOfFile)
            return items;
        // An empty line holds nothing; the lines after it are read all the same.
    }
}

QByteArray escapeText(const QByteArray &text)
{
    QByteArray escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        if (c == '\\')
            escaped.append('\\');
        escaped.append(c);
    }
    return escaped;
}

QByteArray encodeScript(const QList<ScriptItem> &items)
{
    QByteArray bytes;
    for (const ScriptItem &item : items) {
        QByteArray text = item.text;
        text.removeIf([](char c) { return c == '\r' || c == '\n' || c == EndOfFile; });
        switch (item.kind) {
        case ItemText:
            if (text.isEmpty())
                continue;
            bytes += escapeText(text);
            break;
        case ItemScreen:
            bytes += "\\@" + text;
            break;
        default:
            bytes += '\\' + text;
            break;
        }
        bytes += "\r\n";
    }
    return bytes;
}

bool isEncoded(const QByteArray &head)
{
    return !head.isEmpty() && head.at(0) == '\0';
}

std::optional<std::uint16_t> keyCode(const QByteArray &name)
{
    struct Named
    {
        const char *name;
        std::uint16_t code;
    };
    static const Named Fixed[] = {
        {"Enter", 0x000D}, {"Esc", 0x001B},   {"Backspace", 0x0008}, {"Tab", 0x0009},
        {"Ins", 0x5200},   {"Del", 0x5300},   {"Home", 0x4700},      {"End", 0x4F00},
        {"Left", 0x4B00},  {"Right", 0x4D00}, {"Up", 0x4800},        {"Down", 0x5000},
        {"PgUp", 0x4900},  {"PgDn", 0x5100},
    };
    for (const Named &n : Fixed)
        if (name.compare(n.name, Qt::CaseInsensitive) == 0)
            return n.code;
    // F1 to F10 and their Ctrl, Shift and Alt forms: scan codes 0x3B, 0x5E, 0x54 and 0x68 up.
    struct Family
    {
        const char *prefix;
        std::uint16_t first;
    };
    static const Family Families[] = {
        {"Ctrl-F", 0x5E}, {"Shft-F", 0x54}, {"Alt-F", 0x68}, {"F", 0x3B}};
    for (const Family &f : Families) {
        const QByteArray prefix(f.prefix);
        if (!name.startsWith(prefix) && !name.toUpper().startsWith(prefix.toUpper()))
            continue;
        bool ok = false;
        const int n = name.mid(prefix.size()).toInt(&ok);
        if (ok && n >= 1 && n <= 10 && !name.mid(prefix.size()).startsWith('+'))
            return std::uint16_t((f.first + n - 1) << 8);
        return std::nullopt;
    }
    return std::nullopt;
}

QByteArray encodeForAgent(const QByteArray &script)
{
    QByteArray encoded(1, '\0');
    encoded.reserve(script.size() + 1);
    for (const char c : script)
        encoded.append(char(std::uint8_t(c) ^ Ctrl));
    return encoded;
}

std::optional<QByteArray> decodeScript(const QByteArray &encoded)
{
    if (!isEncoded(encoded))
        return std::nullopt;
    QByteArray script;
    script.reserve(encoded.size() - 1);
    for (qsizetype i = 1; i < encoded.size(); ++i)
        script.append(char(std::uint8_t(encoded.at(i)) ^ Ctrl));
    return script;
}

} // namespace nwc::fesko
