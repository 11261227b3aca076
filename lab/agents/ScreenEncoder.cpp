#include "lab/agents/ScreenEncoder.h"

#include "nwclient/Bytes.h"

#include <QtCore/QtGlobal>
#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

namespace lab::agents {

namespace {

constexpr std::uint16_t RunHeader = 0xC000;
constexpr std::size_t MaxRunLength = 0x0FFF;
constexpr std::size_t MaxXorWords = ScreenMaxDataBytes / 2;
// The words a XOR packet counts in DataBytes, one short of the reply buffer: a run whose header
// falls on the last of them still goes out, its value in the reply's last word, after the data.
constexpr std::size_t XorBudgetWords = MaxXorWords - 1;

// A packed frame: the change's character bytes, then its attribute bytes.
constexpr std::size_t FrameBytes = 2 * ScreenCellCount;
constexpr std::size_t TableSize = 14;
constexpr std::size_t SingleCodes = 13; // table entries with a code of their own
constexpr std::uint8_t LiteralCode = 13;
constexpr std::uint8_t RepeatCode = 14;
constexpr std::uint8_t ByteFollows = 15;
constexpr std::size_t MaxCount = 0x0FFF;
// Layout holds 12 bits of nibble count; the client reads codes while it has consumed fewer.
constexpr std::size_t MaxNibbleCount = 0x0FFF;
constexpr std::size_t MaxStreamNibbles = 2 * 4097;
static_assert(FrameBytes <= MaxCount, "a whole frame must fit one literal run");

// A packet's data, and the cells [from, to) it brings the client in line with the screen.
struct Encoded
{
    ScreenPacketMode mode = ScreenPacketMode::Raw;
    std::uint16_t param = 0;
    QByteArray data;
    std::size_t from = 0;
    std::size_t to = 0;
    // What DataBytes counts when it is less than the data sent.
    std::optional<std::uint16_t> dataBytes;
};

using Frame = std::array<std::uint8_t, FrameBytes>;
using Table = std::array<std::uint8_t, TableSize>;

struct Span
{
    std::size_t from = 0;
    std::size_t to = 0;
};

// The cells that differ; the first cell alone when none does, so that a forced packet still
// has something to carry.
Span changedCells(const ScreenImage &shadow, const ScreenImage &screen)
{
    std::size_t from = 0;
    while (from < ScreenCellCount && shadow[from] == screen[from])
        ++from;
    if (from == ScreenCellCount)
        return {0, 1};
    std::size_t to = ScreenCellCount;
    while (shadow[to - 1] == screen[to - 1])
        --to;
    return {from, to};
}

Encoded encodeRaw(const ScreenImage &shadow, const ScreenImage &screen)
{
    const Span changed = changedCells(shadow, screen);
    Encoded out{
        ScreenPacketMode::Raw, std::uint16_t(changed.from), {}, changed.from, changed.to, {}};
    nwc::ByteWriter data;
    for (std::size_t k = changed.from; k < changed.to; ++k)
        data.u16(screen[k]);
    out.data = data.data();
    return out;
}

Encoded encodeXor(const ScreenImage &shadow, const ScreenImage &screen)
{
    const Span changed = changedCells(shadow, screen);
    Encoded out{
        ScreenPacketMode::Xor, std::uint16_t(changed.from), {}, changed.from, changed.from, {}};
    nwc::ByteWriter data;
    std::size_t words = 0;
    std::size_t &k = out.to;
    while (k < changed.to) {
        const std::uint16_t value = shadow[k] ^ screen[k];
        std::size_t length = 1;
        while (k + length < changed.to && length < MaxRunLength &&
               (shadow[k + length] ^ screen[k + length]) == value)
            ++length;
        const bool single = length == 1 && (value & RunHeader) != RunHeader;
        if (words >= XorBudgetWords)
            break;
        if (!single)
            data.u16(std::uint16_t(RunHeader | length));
        data.u16(value);
        words += single ? 1 : 2;
        k += length;
    }
    out.data = data.data();
    if (words > XorBudgetWords)
        out.dataBytes = std::uint16_t(2 * XorBudgetWords);
    return out;
}

// --- packed frames ------------------------------------------------------------------------

std::size_t countNibbles(std::size_t count)
{
    if (count >= 2 && count <= 15)
        return 1;
    return count <= 0xFF ? 3 : 4;
}

struct Token
{
    enum Kind { Single, Escaped, Repeat, Literal } kind = Single;
    std::size_t start = 0;
    std::size_t length = 0;
};

class FramePacker
{
public:
    FramePacker(const Frame &frame, const Table &table) : frame_(frame)
    {
        index_.fill(-1);
        for (std::size_t i = TableSize; i-- > 0;)
            index_[table[i]] = int(i);
    }

    // The nibble stream and the nibble count that makes the client read all of its codes.
    std::pair<std::vector<std::uint8_t>, std::uint16_t> pack()
    {
        const std::vector<Token> tokens = parse();
        std::vector<std::uint8_t> nibbles;
        std::vector<std::size_t> starts;
        for (const Token &token : tokens) {
            starts.push_back(nibbles.size());
            emit(token, nibbles);
        }
        if (nibbles.size() > MaxNibbleCount) {
            // Codes starting at or past the count would not be read: the last code that starts
            // before it takes the rest of the frame as one literal run instead. The split costs
            // no more than two nibbles a byte up to there, so the stream stays within the
            // client's 4097 bytes.
            std::size_t last = tokens.size() - 1;
            while (starts[last] >= MaxNibbleCount)
                --last;
            if (last != tokens.size() - 1) {
                nibbles.resize(starts[last]);
                const std::size_t from = tokens[last].start;
                emit({Token::Literal, from, FrameBytes - from}, nibbles);
            }
        }
        Q_ASSERT(nibbles.size() <= MaxStreamNibbles);
        const auto count = std::uint16_t(std::min(nibbles.size(), MaxNibbleCount));
        return {std::move(nibbles), count};
    }

private:
    // The cheapest split of the frame into codes, by nibbles: position by position, the best
    // cost of reaching it between codes ("closed") and inside a literal run ("open"). A literal
    // run is charged its longest count on opening, which keeps the cost of a run independent of
    // where it ends; the stream is written with the count it really needs.
    std::vector<Token> parse() const
    {
        constexpr std::size_t Unreached = std::numeric_limits<std::size_t>::max() / 2;
        constexpr std::size_t LiteralOpening = 1 + 4;
        std::vector<std::size_t> runs(FrameBytes + 1, 0);
        for (std::size_t i = FrameBytes; i-- > 0;)
            runs[i] = (i + 1 < FrameBytes && frame_[i + 1] == frame_[i]) ? runs[i + 1] + 1 : 1;

        std::vector<std::size_t> closed(FrameBytes + 1, Unreached);
        std::vector<std::size_t> open(FrameBytes + 1, Unreached);
        std::vector<std::size_t> openStart(FrameBytes + 1, 0);
        std::vector<Token> reachedBy(FrameBytes + 1);
        closed[0] = 0;
        auto relax = [&](std::size_t cost, const Token &token) {
            const std::size_t end = token.start + token.length;
            if (cost < closed[end]) {
                closed[end] = cost;
                reachedBy[end] = token;
            }
        };
        for (std::size_t i = 0; i <= FrameBytes; ++i) {
            if (open[i] < closed[i])
                relax(open[i], {Token::Literal, openStart[i], i - openStart[i]});
            if (i == FrameBytes)
                break;
            const std::uint8_t byte = frame_[i];
            const int index = index_[byte];
            if (index >= 0 && std::size_t(index) < SingleCodes)
                relax(closed[i] + 1, {Token::Single, i, 1});
            relax(closed[i] + 3, {Token::Escaped, i, 1});
            const std::size_t valueCost = index >= 0 ? 1 : 3;
            for (const std::size_t limit : {MaxCount, std::size_t(0xFF), std::size_t(15)}) {
                const std::size_t length = std::min(runs[i], limit);
                if (length >= 2)
                    relax(closed[i] + 1 + countNibbles(length) + valueCost,
                          {Token::Repeat, i, length});
            }
            if (closed[i] + LiteralOpening + 2 < open[i + 1]) {
                open[i + 1] = closed[i] + LiteralOpening + 2;
                openStart[i + 1] = i;
            }
            if (open[i] + 2 < open[i + 1]) {
                open[i + 1] = open[i] + 2;
                openStart[i + 1] = openStart[i];
            }
        }
        std::vector<Token> tokens;
        for (std::size_t at = FrameBytes; at > 0; at = tokens.back().start)
            tokens.push_back(reachedBy[at]);
        std::reverse(tokens.begin(), tokens.end());
        return tokens;
    }

    void emit(const Token &token, std::vector<std::uint8_t> &nibbles) const
    {
        auto byte = [&](std::uint8_t value) {
            nibbles.push_back(value >> 4);
            nibbles.push_back(value & 0x0F);
        };
        auto count = [&](std::size_t value) {
            if (countNibbles(value) == 1) {
                nibbles.push_back(std::uint8_t(value));
                return;
            }
            nibbles.push_back(value <= 0xFF ? 0 : 1);
            if (value > 0xFF)
                nibbles.push_back(std::uint8_t(value >> 8));
            byte(std::uint8_t(value));
        };
        const std::uint8_t first = frame_[token.start];
        switch (token.kind) {
        case Token::Single:
            nibbles.push_back(std::uint8_t(index_[first]));
            break;
        case Token::Escaped:
            nibbles.push_back(ByteFollows);
            byte(first);
            break;
        case Token::Repeat:
            nibbles.push_back(RepeatCode);
            count(token.length);
            if (index_[first] >= 0) {
                nibbles.push_back(std::uint8_t(index_[first]));
            } else {
                nibbles.push_back(ByteFollows);
                byte(first);
            }
            break;
        case Token::Literal:
            nibbles.push_back(LiteralCode);
            count(token.length);
            for (std::size_t i = 0; i < token.length; ++i)
                byte(frame_[token.start + i]);
            break;
        }
    }

    const Frame &frame_;
    std::array<int, 256> index_{};
};

// The most frequent bytes of the frame, most frequent first.
Table chooseTable(const Frame &frame)
{
    std::array<std::size_t, 256> counts{};
    for (const std::uint8_t byte : frame)
        ++counts[byte];
    std::array<std::uint8_t, 256> order;
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = std::uint8_t(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint8_t a, std::uint8_t b) { return counts[a] > counts[b]; });
    Table table;
    std::copy_n(order.begin(), TableSize, table.begin());
    return table;
}

Encoded encodePacked(const ScreenImage &shadow, const ScreenImage &screen)
{
    Frame frame;
    for (std::size_t k = 0; k < ScreenCellCount; ++k) {
        const std::uint16_t change = shadow[k] ^ screen[k];
        frame[k] = std::uint8_t(change);
        frame[ScreenCellCount + k] = std::uint8_t(change >> 8);
    }
    const Table table = chooseTable(frame);
    const auto [nibbles, count] = FramePacker(frame, table).pack();
    Encoded out{ScreenPacketMode::Packed, count, {}, 0, ScreenCellCount, {}};
    out.data.reserve(qsizetype(TableSize + (nibbles.size() + 1) / 2));
    out.data.append(reinterpret_cast<const char *>(table.data()), qsizetype(TableSize));
    for (std::size_t i = 0; i < nibbles.size(); i += 2) {
        const std::uint8_t low = i + 1 < nibbles.size() ? nibbles[i + 1] : 0;
        out.data.append(char(nibbles[i] << 4 | low));
    }
    return out;
}

Encoded encodeMode(ScreenPacketMode mode, const ScreenImage &shadow, const ScreenImage &screen)
{
    switch (mode) {
    case ScreenPacketMode::Xor:
        return encodeXor(shadow, screen);
    case ScreenPacketMode::Packed:
        return encodePacked(shadow, screen);
    case ScreenPacketMode::Raw:
        break;
    }
    return encodeRaw(shadow, screen);
}

QByteArray packet(std::uint16_t layout, const QByteArray &data, std::uint16_t cursorPos,
                  std::uint16_t status, std::optional<std::uint16_t> dataBytes = std::nullopt)
{
    Q_ASSERT(std::size_t(data.size()) <= ScreenMaxDataBytes);
    return nwc::ByteWriter()
        .u16(dataBytes.value_or(std::uint16_t(data.size())))
        .u16(layout)
        .u16(cursorPos)
        .u16(status)
        .bytes(data)
        .data();
}

QByteArray send(const Encoded &encoded, const ScreenImage &screen, ScreenImage &shadow,
                std::uint16_t cursorPos, std::uint16_t status)
{
    std::copy(screen.begin() + std::ptrdiff_t(encoded.from),
              screen.begin() + std::ptrdiff_t(encoded.to),
              shadow.begin() + std::ptrdiff_t(encoded.from));
    return packet(std::uint16_t(std::uint16_t(encoded.mode) | encoded.param), encoded.data,
                  cursorPos, status, encoded.dataBytes);
}

// A packed frame's table (no byte of it matters to the faults) and its nibbles, high first.
QByteArray packedData(const QByteArray &nibbles)
{
    QByteArray data(qsizetype(TableSize), '\0');
    for (qsizetype i = 0; i < nibbles.size(); i += 2) {
        const auto high = std::uint8_t(nibbles[i]);
        const auto low = i + 1 < nibbles.size() ? std::uint8_t(nibbles[i + 1]) : std::uint8_t(0);
        data.append(char(high << 4 | low));
    }
    return data;
}

QByteArray repeated(const QByteArray &nibbles, int times)
{
    QByteArray out;
    for (int i = 0; i < times; ++i)
        out += nibbles;
    return out;
}

} // namespace

QByteArray ScreenEncoder::encode(const ScreenImage &screen, std::uint16_t cursorPos,
                                 std::uint16_t status)
{
    if (screen == shadow_)
        return noImage(cursorPos, status);
    const Span changed = changedCells(shadow_, screen);
    std::optional<Encoded> best;
    for (const ScreenPacketMode mode :
         {ScreenPacketMode::Xor, ScreenPacketMode::Raw, ScreenPacketMode::Packed}) {
        Encoded candidate = encodeMode(mode, shadow_, screen);
        // A XOR change cut short is never the smallest whole one: raw carries any change.
        if (candidate.to < changed.to)
            continue;
        if (!best || candidate.data.size() < best->data.size())
            best = std::move(candidate);
    }
    return send(*best, screen, shadow_, cursorPos, status);
}

QByteArray ScreenEncoder::encode(const ScreenImage &screen, ScreenPacketMode mode,
                                 std::uint16_t cursorPos, std::uint16_t status)
{
    return send(encodeMode(mode, shadow_, screen), screen, shadow_, cursorPos, status);
}

QByteArray ScreenEncoder::noImage(std::uint16_t cursorPos, std::uint16_t status, NoImageForm form)
{
    return packet(form == NoImageForm::NoLayout ? ScreenNoImageLayout : 0, {}, cursorPos, status);
}

QByteArray ScreenEncoder::malformed(ScreenPacketFault fault, std::uint16_t cursorPos,
                                    std::uint16_t status)
{
    const auto xorLayout = [](std::uint16_t first) {
        return std::uint16_t(std::uint16_t(ScreenPacketMode::Xor) | first);
    };
    const auto packedLayout = [](std::size_t nibbles) {
        return std::uint16_t(std::uint16_t(ScreenPacketMode::Packed) | nibbles);
    };
    nwc::ByteWriter words;
    switch (fault) {
    case ScreenPacketFault::RawStartPastCells:
        words.u16(0x0741);
        return packet(std::uint16_t(std::uint16_t(ScreenPacketMode::Raw) | 3073), words.data(),
                      cursorPos, status);
    case ScreenPacketFault::XorPastLastCell:
        words.u16(RunHeader | 3).u16(0x0101);
        return packet(xorLayout(3071), words.data(), cursorPos, status);
    case ScreenPacketFault::XorWordPastReply:
        // Empty runs and a zero word fill the reply; DataBytes claims one word more.
        for (std::size_t i = 0; i + 1 < MaxXorWords; i += 2) {
            words.u16(RunHeader).u16(0);
        }
        words.u16(0);
        return packet(xorLayout(0), words.data(), cursorPos, status,
                      std::uint16_t(words.size() + 2));
    case ScreenPacketFault::DanglingRunHeader:
        words.u16(0).u16(RunHeader | 5);
        return packet(xorLayout(0), words.data(), cursorPos, status);
    case ScreenPacketFault::OutputPastBuffer: {
        // 4095 bytes, then three more.
        const QByteArray nibbles("\x0E\x01\x0F\x0F\x0F\x00\x0E\x03\x00", 9);
        return packet(packedLayout(std::size_t(nibbles.size())), packedData(nibbles), cursorPos,
                      status);
    }
    case ScreenPacketFault::StreamPastLimit: {
        // Empty repeat runs use up the nibble count but for one code: a literal run of 4095
        // bytes, whose bytes run out of the stream's 4097 bytes half way.
        QByteArray nibbles = repeated(QByteArray("\x0E\x00\x00\x00\x03", 5), 818);
        const std::size_t count = std::size_t(nibbles.size()) + 1;
        nibbles += QByteArray("\x0D\x01\x0F\x0F\x0F", 5);
        nibbles += repeated(QByteArray("\x04\x01", 2), 2100);
        return packet(packedLayout(count), packedData(nibbles), cursorPos, status);
    }
    case ScreenPacketFault::TableIndex: {
        const QByteArray nibbles("\x0E\x03\x0E", 3);
        return packet(packedLayout(std::size_t(nibbles.size())), packedData(nibbles), cursorPos,
                      status);
    }
    }
    return noImage(cursorPos, status);
}

} // namespace lab::agents
