/*
 * Checks the decoding of screen packets from both ends: packets built by hand with known results,
 * and packets made by the lab agent's ScreenEncoder that must bring a TScreenDecoder to the same
 * picture. The helpers turn words or hex nibbles into data and put a four-word header before it;
 * the tests then compare result codes and cells, changed and unchanged alike. State carries over
 * between packets on both sides: the decoder keeps its cells and its packed output, the encoder a
 * shadow of what it has sent. Packets therefore have to be decoded in the order they were encoded,
 * by one decoder.
 */
#include "lab/agents/ScreenEncoder.h"
#include "rconsole/PackScr.h"
#include "rconsole/UHighPck.h"

#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <sanitizer/asan_interface.h>
#include <string>
#include <vector>

namespace {

using namespace rconsole;
using lab::agents::ScreenEncoder;
using lab::agents::ScreenImage;
using lab::agents::ScreenPacketMode;
using TCells = TScreenDecoder::TCells;

// --- packet building --------------------------------------------------------------------------

void AppendWord(QByteArray &Bytes, std::uint16_t W)
{
    // Low byte first, as the decoder reads its words: 0x0741 becomes 41 07.
    Bytes.append(char(W & 0xFF));
    Bytes.append(char(W >> 8));
}

QByteArray Words(const std::vector<std::uint16_t> &List)
{
    QByteArray Bytes;
    for (const std::uint16_t W : List)
        AppendWord(Bytes, W);
    return Bytes;
}

// Hex digits as nibbles, high nibble first; spaces are for reading only.
QByteArray Nibbles(const std::string &Hex)
{
    std::string Digits;
    for (const char C : Hex)
        if (C != ' ')
            Digits += C;
    // An odd number of digits gets a zero nibble at the end, because fromHex pads in front: 123
    // alone would come out as 01 23, while here it gives 12 30.
    if (Digits.size() % 2)
        Digits += '0';
    return QByteArray::fromHex(QByteArray::fromStdString(Digits));
}

std::string Times(const std::string &Text, int Count)
{
    std::string Out;
    for (int I = 0; I < Count; ++I)
        Out += Text;
    return Out;
}

// Puts the header words in front of Data: byte count, layout, cursor and status. DataBytes is
// passed only to make the header disagree with what follows, which is how the cases tell the
// counted data from the bytes received.
QByteArray Packet(std::uint16_t Layout, const QByteArray &Data,
                  std::optional<std::uint16_t> DataBytes = std::nullopt)
{
    QByteArray Bytes;
    AppendWord(Bytes, DataBytes.value_or(std::uint16_t(Data.size())));
    AppendWord(Bytes, Layout);
    AppendWord(Bytes, SP_NoCursor);
    AppendWord(Bytes, 0);
    return Bytes + Data;
}

// The top two bits of the layout choose the mode. The low bits hold the first cell for raw and XOR
// data and the number of code nibbles for packed data, so Xor | 10 starts at cell 10.
constexpr std::uint16_t Raw = 0x0000, Packed = 0x4000, Xor = 0x8000, None = 0xC000;

std::array<std::uint8_t, SP_PackTableSize> TestTable()
{
    std::array<std::uint8_t, SP_PackTableSize> T;
    // Each entry is different, 0xA0 for index 0 up to 0xAD for index 13, so a wrong index shows in
    // the output.
    for (std::size_t I = 0; I < T.size(); ++I)
        T[I] = std::uint8_t(0xA0 + I);
    return T;
}

// The table comes before the codes and counts in DataBytes: 13 nibbles take 7 bytes, so with the
// 14 of the table the header says 21.
QByteArray PackedPacket(std::uint16_t NibbleCount, const QByteArray &Stream,
                        std::optional<std::uint16_t> DataBytes = std::nullopt)
{
    const auto T = TestTable();
    return Packet(Packed | NibbleCount,
                  QByteArray(reinterpret_cast<const char *>(T.data()), qsizetype(T.size())) +
                      Stream,
                  DataBytes);
}

// The console's receive buffer, reused from reply to reply: a packet received at its start, and
// behind it what an earlier, longer reply left. Those stale bytes would change what a packet
// decodes to if they were read, and under AddressSanitizer any read of them stops the test.
class TReplyBuffer
{
public:
    static constexpr std::uint8_t Stale = 0x55;

    // At least as long as the console's buffer, and longer when a case supplies more, as the
    // over-long packed stream does, so that the decoder's own limit is what stops it.
    explicit TReplyBuffer(const QByteArray &Received)
        : FBytes(std::max(SP_BufferSize, std::size_t(Received.size())), Stale),
          FReceived(std::size_t(Received.size()))
    {
        std::copy(Received.begin(), Received.end(), FBytes.begin());
        // Without AddressSanitizer the macro does nothing, and only the stale value can then give
        // a stray read away.
        ASAN_POISON_MEMORY_REGION(FBytes.data() + FReceived, FBytes.size() - FReceived);
    }
    // Members are destroyed after this body, so the marking is lifted while the vector still owns
    // the memory; it belongs to the addresses, not to the object.
    ~TReplyBuffer() { ASAN_UNPOISON_MEMORY_REGION(FBytes.data(), FBytes.size()); }
    // A copy would have to read the poisoned tail, and its own tail would not be marked.
    TReplyBuffer(const TReplyBuffer &) = delete;
    TReplyBuffer &operator=(const TReplyBuffer &) = delete;

    TScreenDecode DecodeWith(TScreenDecoder &Decoder)
    {
        // Passes the whole buffer and the received length separately, so the decoder can tell a
        // read past the buffer from one past the bytes that came.
        return Decoder.DecodeScreenPacket(FBytes, FReceived);
    }

private:
    std::vector<std::uint8_t> FBytes;
    std::size_t FReceived;
};

// Random rather than blank cells, so that an XOR differs from a plain store and a write to a cell
// that should have been left alone is seen.
TCells RandomCells(std::mt19937 &Random)
{
    TCells Cells;
    for (std::uint16_t &Cell : Cells)
        Cell = std::uint16_t(Random());
    return Cells;
}

// Brings a decoder to the given cells the way the agent can: one raw packet over all of them.
void Seed(TScreenDecoder &Decoder, const TCells &Cells)
{
    QByteArray Data;
    for (const std::uint16_t Cell : Cells)
        AppendWord(Data, Cell);
    // The 3073 cells fill the reply's data exactly. A failing ASSERT below leaves only this
    // helper, not the test that called it.
    QByteArray P = Packet(Raw, Data);
    ASSERT_EQ(Decoder.DecodeScreenPacket(P), TScreenDecode::Ok);
    ASSERT_EQ(Decoder.Cells(), Cells);
}

std::uint16_t DataBytesOf(const QByteArray &P)
{
    // Goes through uint8_t because a plain char may be signed: a low byte of 0x80 or more would
    // otherwise set the whole high byte.
    return std::uint16_t(std::uint8_t(P.at(0)) | std::uint8_t(P.at(1)) << 8);
}

std::uint16_t LayoutOf(const QByteArray &P)
{
    return std::uint16_t(std::uint8_t(P.at(2)) | std::uint8_t(P.at(3)) << 8);
}

// --- the decoder, packet by packet ------------------------------------------------------------

// Cells and their new values.
using TChanges = std::vector<std::pair<std::size_t, std::uint16_t>>;

struct TPacketCase
{
    std::string Name;
    QByteArray Packet; // the bytes received
    // Truncated means the received bytes ended first, while the range results name a bound of the
    // console's own: CellRange 3073 cells, WordRange 3073 reply words, OutputRange and StreamRange
    // 4097 bytes, TableRange 14 entries.
    TScreenDecode Result;
    // Includes the cells written before a failure; the cells not listed must keep their prior
    // values.
    TChanges Changed;
};

TEST(PackScr, AppliesEachModeAndStopsAtEachBound)
{
    std::mt19937 Random(11);
    const TCells Prior = RandomCells(Random);
    // The expected values are worked out from Prior, since an XOR result depends on what the cell
    // held.
    auto XorCells = [&](std::size_t From, std::size_t Count, std::uint16_t Value) {
        TChanges Out;
        for (std::size_t K = From; K < From + Count; ++K)
            Out.emplace_back(K, Prior[K] ^ Value);
        return Out;
    };
    auto SetCells = [](std::size_t From, std::size_t Count, std::uint16_t Value) {
        TChanges Out;
        for (std::size_t K = From; K < From + Count; ++K)
            Out.emplace_back(K, Value);
        return Out;
    };
    // Takes its first list by value and appends the others to that copy, for cases that change
    // cells in several steps.
    auto Plus = [](auto A, const auto &...More) {
        (A.insert(A.end(), More.begin(), More.end()), ...);
        return A;
    };
    const TChanges Nothing;
    auto Repeat = [](std::uint16_t Value, int Count) {
        return QByteArray(Words(std::vector<std::uint16_t>(std::size_t(Count), Value)));
    };
    // A word, then empty runs up to word index 3074: the reply buffer holds 3073 words.
    QByteArray PastLastWord = Words({0x0741});
    for (int I = 0; I < 1537; ++I)
        PastLastWord += Words({0xC000, 0x0000});
    // Empty runs fill words 0 to 3071; the run header in word 3072, the reply's last, would find
    // its value past the reply buffer even where more bytes arrived.
    QByteArray HeaderInLastReplyWord;
    for (int I = 0; I < 1536; ++I)
        HeaderInLastReplyWord += Words({0xC000, 0x0000});
    HeaderInLastReplyWord += Words({0xC005, 0x0101});
    // Empty repeat runs use up 4090 nibbles of codes; a literal run then reads past the
    // stream's 4097 bytes long before it has written 4097 output bytes.
    const QByteArray LongStream = Nibbles(Times("E0003", 818) + "D1FFF" + Times("41", 4100));
    const auto T = TestTable();
    auto TableByte = [&](int I) { return std::uint16_t(T[std::size_t(I)]); };
    // E43 repeats table entry 3 four times, D24142 gives 0x41 and 0x42 literally, F43 is an
    // escaped 0x43 and 5 is table entry 5. These bytes fall in the character half of the packed
    // output, so only the low bytes of cells 0 to 7 change.
    const TChanges WorkedExample =
        Plus(XorCells(0, 4, TableByte(3)), XorCells(4, 1, 0x41), XorCells(5, 1, 0x42),
             XorCells(6, 1, 0x43), XorCells(7, 1, TableByte(5)));

    // In XOR data a word with both top bits set is a run header, with the length in its low bits
    // and the value in the next word; any other word changes one cell. C003 0741 at 10 therefore
    // changes cells 10 to 12, and a value like C123, which looks like a header, has to be sent as
    // a run of one. DataBytes limits the words, except that a header in the last counted word
    // still takes the value behind it.
    const std::vector<TPacketCase> Cases = {
        {"xor run of three", Packet(Xor | 10, Words({0xC003, 0x0741})), TScreenDecode::Ok,
         XorCells(10, 3, 0x0741)},
        {"xor single word", Packet(Xor | 10, Words({0x0741})), TScreenDecode::Ok,
         XorCells(10, 1, 0x0741)},
        {"xor empty run still consumes its value", Packet(Xor | 5, Words({0xC000, 0x1234, 0x0001})),
         TScreenDecode::Ok, XorCells(5, 1, 0x0001)},
        {"xor value with both top bits as a run of one", Packet(Xor, Words({0xC001, 0xC123})),
         TScreenDecode::Ok, XorCells(0, 1, 0xC123)},
        {"xor run length ignores bits 13 and 12", Packet(Xor, Words({0xF002, 0x0101})),
         TScreenDecode::Ok, XorCells(0, 2, 0x0101)},
        {"xor flag bits of the layout ignored", Packet(Xor | 0x3000 | 7, Words({0x0101})),
         TScreenDecode::Ok, XorCells(7, 1, 0x0101)},
        {"xor run header in the last word takes its value from after the data",
         Packet(Xor | 10, Words({0x0741, 0xC003, 0x0102}), 4), TScreenDecode::Ok,
         Plus(XorCells(10, 1, 0x0741), XorCells(11, 3, 0x0102))},
        {"xor value of a run in the last word only half received",
         Packet(Xor | 10, Words({0x0741, 0xC003}) + QByteArray(1, '\x02'), 4),
         TScreenDecode::Truncated, XorCells(10, 1, 0x0741)},
        {"xor word after the data read only as a run's value",
         Packet(Xor | 10, Words({0x0741, 0x0102}), 2), TScreenDecode::Ok, XorCells(10, 1, 0x0741)},
        {"xor run header in the reply's last word", Packet(Xor, HeaderInLastReplyWord, 2 * 3073),
         TScreenDecode::WordRange, Nothing},
        {"xor run header without its value word", Packet(Xor, Words({0x0741, 0xC005})),
         TScreenDecode::Truncated, XorCells(0, 1, 0x0741)},
        {"xor run past the last cell", Packet(Xor | 3071, Words({0xC003, 0x0101})),
         TScreenDecode::CellRange, XorCells(3071, 2, 0x0101)},
        {"xor word past the reply buffer", Packet(Xor, PastLastWord), TScreenDecode::WordRange,
         XorCells(0, 1, 0x0741)},
        {"xor words the packet does not hold", Packet(Xor, Words({0x0741, 0x0742}), 8),
         TScreenDecode::Truncated, Plus(XorCells(0, 1, 0x0741), XorCells(1, 1, 0x0742))},
        {"raw cells", Packet(Raw | 10, Words({0x1F41, 0x1F42})), TScreenDecode::Ok,
         Plus(SetCells(10, 1, 0x1F41), SetCells(11, 1, 0x1F42))},
        {"raw flag bits of the layout ignored", Packet(Raw | 0x3000 | 10, Words({0x1F41})),
         TScreenDecode::Ok, SetCells(10, 1, 0x1F41)},
        {"raw odd byte count leaves the last attribute",
         Packet(Raw | 10, QByteArray("\x41\x1F\x42", 3)), TScreenDecode::Ok,
         Plus(SetCells(10, 1, 0x1F41), SetCells(11, 1, (Prior[11] & 0xFF00) | 0x42))},
        {"raw at 2000 stays behind the visible screen", Packet(Raw | 2000, Repeat(0x4E58, 1073)),
         TScreenDecode::Ok, SetCells(2000, 1073, 0x4E58)},
        {"raw clipped at the last cell", Packet(Raw | 3000, Repeat(0x4E58, 200)),
         TScreenDecode::CellRange, SetCells(3000, 73, 0x4E58)},
        {"raw starting past the last cell", Packet(Raw | 3073, Repeat(0x4E58, 2)),
         TScreenDecode::CellRange, Nothing},
        {"raw cells the packet does not hold", Packet(Raw | 4, Repeat(0x4E58, 2), 6),
         TScreenDecode::Truncated, SetCells(4, 2, 0x4E58)},
        {"mode 11", Packet(None | 5, Words({0x0741})), TScreenDecode::Ok, Nothing},
        {"no image layout", Packet(0xFFFF, Words({0x0741})), TScreenDecode::NoImage, Nothing},
        {"no data", Packet(Xor, Words({0x0741}), 0), TScreenDecode::NoImage, Nothing},
        {"header cut short", QByteArray("\x02\x00\x00\x80\xFF", 5), TScreenDecode::Truncated,
         Nothing},
        {"packed worked example", PackedPacket(13, Nibbles("E43D2414 2F435")), TScreenDecode::Ok,
         WorkedExample},
        {"packed stream past DataBytes, all of it received",
         PackedPacket(13, Nibbles("E43D2414 2F435"), 16), TScreenDecode::Ok, WorkedExample},
        {"packed table past DataBytes, all of it received",
         PackedPacket(13, Nibbles("E43D2414 2F435"), 4), TScreenDecode::Ok, WorkedExample},
        {"packed stream running past the bytes received",
         PackedPacket(13, Nibbles("E43D2414 2F4"), 21), TScreenDecode::Truncated, Nothing},
        {"packed without its table", Packet(Packed | 2, QByteArray(10, '\0')),
         TScreenDecode::Truncated, Nothing},
        {"packed output past its buffer", PackedPacket(8, Nibbles("E1FFF0 E30")),
         TScreenDecode::OutputRange, Nothing},
        {"packed stream past its limit", PackedPacket(4091, LongStream), TScreenDecode::StreamRange,
         Nothing},
        {"packed repeat of value nibble 14", PackedPacket(5, Nibbles("1 E3E")),
         TScreenDecode::TableRange, Nothing},
    };
    for (const TPacketCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // A new decoder for each case, as cells and packed output would otherwise carry over from
        // the case before.
        TScreenDecoder Decoder;
        Seed(Decoder, Prior);
        TReplyBuffer Reply(Case.Packet);
        // The packed cases with a DataBytes of 16 or 4 still succeed: the nibble count and the
        // bytes received bound a packed stream, not DataBytes.
        EXPECT_EQ(Reply.DecodeWith(Decoder), Case.Result);
        // Starting from the prior cells makes the comparison cover all 3073: a raw packet clipped
        // at the last cell must have kept its first 73 values and changed nothing else.
        TCells Expected = Prior;
        for (const auto &[Cell, Value] : Case.Changed)
            Expected[Cell] = Value;
        EXPECT_EQ(Decoder.Cells(), Expected);
    }
}

// x ^ v ^ v is x, so a second pass has to undo the first, whatever mixture of runs and single
// words the packet holds.
TEST(PackScr, XorPacketAppliedTwiceRestoresTheCells)
{
    std::mt19937 Random(5);
    for (int Round = 0; Round < 20; ++Round) {
        const TCells Prior = RandomCells(Random);
        std::vector<std::uint16_t> List;
        std::uniform_int_distribution<int> Length(0, 20);
        while (List.size() < 300) {
            if (Random() % 3 == 0) {
                // The length may be 0, a run that changes nothing but still takes its value word.
                List.push_back(std::uint16_t(0xC000 | Length(Random)));
                List.push_back(std::uint16_t(Random()));
            } else {
                // Single words stay below 0xC000, or the decoder would take them for headers and
                // swallow the next word as a value.
                List.push_back(std::uint16_t(Random() % 0xC000));
            }
        }
        // A start below 1000 leaves more than 2000 cells, while about 300 words with runs
        // averaging 10 cells cover roughly 900.
        const QByteArray P = Packet(Xor | std::uint16_t(Random() % 1000), Words(List));
        TScreenDecoder Decoder;
        Seed(Decoder, Prior);
        // Two copies, because decoding writes into the packet: an XOR packet's DataBytes is
        // replaced by its word count, and decoding the same bytes again would apply only half of
        // the words.
        QByteArray First = P, Second = P;
        ASSERT_EQ(Decoder.DecodeScreenPacket(First), TScreenDecode::Ok);
        // Rules out a packet that changes nothing, with which the last check would prove nothing.
        EXPECT_NE(Decoder.Cells(), Prior);
        ASSERT_EQ(Decoder.DecodeScreenPacket(Second), TScreenDecode::Ok);
        EXPECT_EQ(Decoder.Cells(), Prior);
    }
}

TEST(PackScr, XorPacketKeepsItsWordCountInDataBytes)
{
    const struct
    {
        std::uint16_t Layout;
        std::uint16_t DataBytes;
        // DataBytes as decoding leaves it. Only the XOR packets are altered: 6 bytes become 3
        // words, and 7 also gives 3 because the half word is dropped.
        std::uint16_t After;
    } Cases[] = {{Xor, 6, 3}, {Xor, 7, 3}, {Xor, 2, 1}, {Raw, 6, 6}, {None, 6, 6}};
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.DataBytes);
        TScreenDecoder Decoder;
        QByteArray P = Packet(Case.Layout, Words({1, 2, 3, 4}), Case.DataBytes);
        Decoder.DecodeScreenPacket(P);
        EXPECT_EQ(DataBytesOf(P), Case.After);
    }
}

// --- the nibble unpacker -----------------------------------------------------------------------

TEST(UHighPck, UnpacksNibbleStreams)
{
    const auto T = TestTable();
    auto Bytes = [](std::initializer_list<int> List) {
        std::vector<std::uint8_t> Out;
        for (const int B : List)
            Out.push_back(std::uint8_t(B));
        return Out;
    };
    auto Many = [](int Byte, int Count) {
        return std::vector<std::uint8_t>(std::size_t(Count), std::uint8_t(Byte));
    };
    // A nibble 0 to 12 stands for that table entry, D starts literal bytes, E a repeat and F one
    // escaped byte. After D or E comes the count: a nibble such as 2 or 5 is the count itself, 0
    // takes it from two further nibbles and 1 from three, so D014 announces 0x14 = 20 bytes and
    // D10FA 0x0FA = 250. Entry 13 has no single code, as D is taken, and is reached by a repeat
    // such as E2D; a repeated value of E names no entry and fails.
    const struct
    {
        std::string Name;
        std::string Stream;
        // The nibbles in which a code may start. A code begun before the end still reads all its
        // operands: with a count of 1, D3414243 gives three bytes and the 2 after it is not read.
        std::uint16_t Count;
        // On failure, the bytes written before the stop: 2 E3E 4 gives entry 2 and then fails, and
        // the 4 is not reached.
        std::vector<std::uint8_t> Output;
        TScreenDecode Result;
    } Cases[] = {
        {"worked example", "E43D2414 2F435", 13,
         Bytes({T[3], T[3], T[3], T[3], 0x41, 0x42, 0x43, T[5]}), TScreenDecode::Ok},
        {"single codes 0 to 12", "0123456789ABC", 13,
         Bytes({T[0], T[1], T[2], T[3], T[4], T[5], T[6], T[7], T[8], T[9], T[10], T[11], T[12]}),
         TScreenDecode::Ok},
        {"count nibble 2 means two", "D2 41 42", 6, Bytes({0x41, 0x42}), TScreenDecode::Ok},
        {"count nibble 0 takes two more", "D014" + Times("41", 20), 44, Many(0x41, 20),
         TScreenDecode::Ok},
        {"count nibble 1 takes three more", "D10FA" + Times("42", 250), 505, Many(0x42, 250),
         TScreenDecode::Ok},
        {"repeat of an escaped byte", "E5F7E", 5, Many(0x7E, 5), TScreenDecode::Ok},
        {"table entry 13 by repeat", "E2D", 3, Bytes({T[13], T[13]}), TScreenDecode::Ok},
        {"empty repeat", "E0003 1", 6, Bytes({T[1]}), TScreenDecode::Ok},
        {"escaped byte", "F00 F4E", 6, Bytes({0x00, 0x4E}), TScreenDecode::Ok},
        {"operands past the count are read", "D3414243 2", 1, Bytes({0x41, 0x42, 0x43}),
         TScreenDecode::Ok},
        {"odd count stops before the padding", "123", 3, Bytes({T[1], T[2], T[3]}),
         TScreenDecode::Ok},
        {"value nibble 14", "2 E3E 4", 6, Bytes({T[2]}), TScreenDecode::TableRange},
        {"stream shorter than the count", "12", 5, Bytes({T[1], T[2]}), TScreenDecode::Truncated},
        {"literal cut short", "D5 4142", 3, Bytes({0x41, 0x42}), TScreenDecode::Truncated},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const QByteArray Stream = Nibbles(Case.Stream);
        std::array<std::uint8_t, SP_PackedOutputSize> Output{};
        const TUnpacked Got =
            UnpackNibbles(std::span(reinterpret_cast<const std::uint8_t *>(Stream.data()),
                                    std::size_t(Stream.size())),
                          Output, T, Case.Count);
        EXPECT_EQ(Got.Result, Case.Result);
        // The length is checked first, since the comparison after it runs over the expected length
        // alone.
        ASSERT_EQ(std::size_t(Got.Written), Case.Output.size());
        EXPECT_TRUE(std::equal(Case.Output.begin(), Case.Output.end(), Output.begin()));
    }
}

// What packed packets leave behind is where the next packed packet starts from, whatever
// happened to the cells meanwhile; each decoder keeps its own.
TEST(PackScr, PackedOutputCarriesOverBetweenPackets)
{
    TScreenDecoder Decoder;
    // E17D0F41 repeats 0x41 for 0x7D0 = 2000 bytes, the characters of the visible cells, and the
    // second code fills their attributes with 0x1E. Over cells of zero this gives 0x1E41.
    QByteArray Full = PackedPacket(16, Nibbles("E17D0F41 E17D0F1E"));
    ASSERT_EQ(Decoder.DecodeScreenPacket(Full), TScreenDecode::Ok);
    EXPECT_EQ(Decoder.Cells()[0], 0x1E41);
    EXPECT_EQ(Decoder.Cells()[1999], 0x1E41);

    // Only output byte 0 changes, yet the whole output is applied again: cell 0 becomes 0x1E41 ^
    // 0x1E42 = 0x0003 and the other visible cells cancel to zero.
    QByteArray OneByte = PackedPacket(3, Nibbles("F42"));
    ASSERT_EQ(Decoder.DecodeScreenPacket(OneByte), TScreenDecode::Ok);
    TCells Expected{};
    Expected[0] = 0x0003;
    EXPECT_EQ(Decoder.Cells(), Expected);

    // Clears the cells but not the packed output, which the following steps rely on.
    Decoder.ClearCells();
    // F43 writes 0x43 to the output before E2E fails on value nibble 14. The cells stay at zero
    // because a packed packet that fails is not applied to them.
    QByteArray Failing = PackedPacket(4, Nibbles("F43 E2E"));
    EXPECT_EQ(Decoder.DecodeScreenPacket(Failing), TScreenDecode::TableRange);
    EXPECT_EQ(Decoder.Cells(), TCells{});

    // A count of 0 runs no code and applies the output as it stands, including the 0x43 left by
    // the failed packet.
    QByteArray NoCodes = PackedPacket(0, {});
    ASSERT_EQ(Decoder.DecodeScreenPacket(NoCodes), TScreenDecode::Ok);
    Expected.fill(0);
    std::fill_n(Expected.begin(), SP_VisibleCells, 0x1E41);
    Expected[0] = 0x1E43;
    EXPECT_EQ(Decoder.Cells(), Expected);

    // A decoder that has unpacked nothing has a zero output, so the same empty packet leaves its
    // cells at zero.
    TScreenDecoder Other;
    QByteArray Again = PackedPacket(0, {});
    ASSERT_EQ(Other.DecodeScreenPacket(Again), TScreenDecode::Ok);
    EXPECT_EQ(Other.Cells(), TCells{});
}

// --- against the lab agent's encoder -----------------------------------------------------------

ScreenImage BlankScreen()
{
    ScreenImage S;
    S.fill(0x0720);
    return S;
}

// A console screen: lines of text of a few attributes, the rest of each row blank.
ScreenImage TextScreen(std::mt19937 &Random)
{
    ScreenImage S = BlankScreen();
    const std::uint16_t Attributes[] = {0x07, 0x0F, 0x1F, 0x4E, 0x70};
    for (std::size_t Row = 0; Row < SP_Rows; ++Row) {
        const std::uint16_t Attr = Attributes[Random() % std::size(Attributes)];
        // Always shorter than a full row, so the last column stays blank. The characters run from
        // 0x21 to 0x7E, which excludes the space.
        const std::size_t Length = Random() % SP_Columns;
        for (std::size_t Col = 0; Col < SP_Columns; ++Col)
            S[Row * SP_Columns + Col] =
                std::uint16_t(Attr << 8 | (Col < Length ? 0x21 + Random() % 0x5E : 0x20));
    }
    return S;
}

// Cells with next to no repetition, which neither packing nor XOR runs can shorten; about a
// quarter of them have both top bits set.
ScreenImage NoiseScreen(std::mt19937 &Random)
{
    ScreenImage S;
    for (std::uint16_t &Cell : S)
        Cell = std::uint16_t(Random());
    return S;
}

// Works on a copy, so that From stays whole as the source of the scroll. The differences range
// from five cells to a whole new picture.
ScreenImage Changed(const ScreenImage &From, std::mt19937 &Random)
{
    ScreenImage S = From;
    switch (Random() % 5) {
    case 0: // a few cells
        for (int I = 0; I < 5; ++I)
            S[Random() % S.size()] = std::uint16_t(Random());
        break;
    case 1: { // scrolled up a line
        std::copy(From.begin() + SP_Columns, From.end(), S.begin());
        std::fill(S.end() - SP_Columns, S.end(), 0x0720);
        break;
    }
    case 2:
        S = TextScreen(Random);
        break;
    case 3:
        S = NoiseScreen(Random);
        break;
    default: // a row turned highlighted
        // Flipping the top four bits turns attribute 0x07 into 0xF7 and leaves the characters
        // alone, so the row differs from before by one repeated XOR value.
        for (std::size_t Col = 0; Col < SP_Columns; ++Col)
            S[SP_Columns * 3 + Col] ^= 0xF000;
        break;
    }
    return S;
}

// The decoder holds more cells than a screen shows; the first ones make up the picture and can be
// compared with a ScreenImage.
ScreenImage Visible(const TScreenDecoder &Decoder)
{
    ScreenImage S;
    std::copy_n(Decoder.Cells().begin(), S.size(), S.begin());
    return S;
}

std::uint16_t WordOf(const QByteArray &P, std::size_t Offset)
{
    return std::uint16_t(std::uint8_t(P.at(qsizetype(Offset))) |
                         std::uint8_t(P.at(qsizetype(Offset + 1))) << 8);
}

// Checks the packet's shape and that a packed one unpacks to the whole frame. A XOR packet's
// data ends with the last word DataBytes counts, or with the value of a run whose header that
// word is.
void CheckShape(const QByteArray &P, std::optional<ScreenPacketMode> Mode)
{
    ASSERT_GE(P.size(), qsizetype(SP_HeaderSize));
    ASSERT_LE(P.size(), qsizetype(SP_BufferSize));
    // The packet must be checked before it is decoded, as decoding an XOR packet overwrites this
    // count.
    std::size_t Sent = DataBytesOf(P);
    if ((LayoutOf(P) & 0xC000) == Xor) {
        ASSERT_EQ(Sent % 2, 0u);
        // Steps over single words and runs. When the last counted word is a header, the step ends
        // one word past DataBytes, behind its value: with data 0741 C003 0102 and DataBytes 4,
        // Word goes 0, 1, 3 and Sent becomes 6.
        std::size_t Word = 0;
        while (Word < DataBytesOf(P) / 2u)
            Word += (WordOf(P, SP_HeaderSize + 2 * Word) & 0xC000) == 0xC000 ? 2 : 1;
        Sent = 2 * Word;
    }
    EXPECT_EQ(Sent, std::size_t(P.size()) - SP_HeaderSize);
    if (Mode) {
        EXPECT_EQ(LayoutOf(P) & 0xC000, std::uint16_t(*Mode));
    }
    if ((LayoutOf(P) & 0xC000) == Packed) {
        const auto *Bytes = reinterpret_cast<const std::uint8_t *>(P.data());
        std::array<std::uint8_t, SP_PackedOutputSize> Output{};
        // The codes begin at byte 22, after 8 bytes of header and 14 of table.
        const TUnpacked Got = UnpackNibbles(
            std::span(Bytes + 22, std::size_t(P.size()) - 22), Output,
            std::span<const std::uint8_t, SP_PackTableSize>(Bytes + 8, SP_PackTableSize),
            LayoutOf(P) & SP_ParamMask);
        EXPECT_EQ(Got.Result, TScreenDecode::Ok);
        // Two bytes a visible cell: anything less would leave the tail to whatever an earlier
        // frame unpacked.
        EXPECT_GE(std::size_t(Got.Written), 2 * SP_VisibleCells);
    }
}

TEST(PackScr, DecodesWhatTheAgentEncodes)
{
    // With nullopt the encoder chooses the mode itself.
    const std::optional<ScreenPacketMode> Modes[] = {ScreenPacketMode::Raw, ScreenPacketMode::Xor,
                                                     ScreenPacketMode::Packed, std::nullopt};
    std::mt19937 Random(2024);
    for (const auto Mode : Modes) {
        SCOPED_TRACE(Mode ? int(*Mode) : -1);
        for (int Round = 0; Round < 12; ++Round) {
            TScreenDecoder Decoder;
            // Stale output of an earlier packed frame must not show through.
            QByteArray Stale = PackedPacket(10, Nibbles("E1FFF F5A E3E"));
            // 4095 bytes of 0x5A reach the packed output before E3E fails, so the output is filled
            // while the cells are still zero, matching the new encoder's shadow.
            ASSERT_EQ(Decoder.DecodeScreenPacket(Stale), TScreenDecode::TableRange);

            ScreenEncoder Encoder;
            ScreenImage Screen = Random() % 2 ? TextScreen(Random) : NoiseScreen(Random);
            for (int Step = 0; Step < 4; ++Step) {
                int Packets = 0;
                // A large XOR change may need two packets. The shadow holds what has been sent so
                // far, so the loop runs until it matches Screen, and a third packet counts as a
                // failure.
                do {
                    const std::uint16_t Cursor = std::uint16_t(Random() % 0x1950);
                    QByteArray P = Mode ? Encoder.encode(Screen, *Mode, Cursor, 0)
                                        : Encoder.encode(Screen, Cursor, 0);
                    CheckShape(P, Mode);
                    EXPECT_EQ(ReadScreenPacket(
                                  std::span(reinterpret_cast<const std::uint8_t *>(P.constData()),
                                            std::size_t(P.size())))
                                  ->CursorPos,
                              Cursor);
                    const TScreenDecode Result = Decoder.DecodeScreenPacket(P);
                    // NoImage is accepted because the encoder answers an unchanged screen with a
                    // packet that has none.
                    EXPECT_TRUE(Result == TScreenDecode::Ok || Result == TScreenDecode::NoImage);
                    ASSERT_LT(++Packets, 3);
                } while (Encoder.shadow() != Screen);
                EXPECT_EQ(Visible(Decoder), Screen);
                // The cells behind the visible screen start at zero, and no frame from the encoder
                // may touch them.
                EXPECT_TRUE(std::all_of(Decoder.Cells().begin() + SP_VisibleCells,
                                        Decoder.Cells().end(), [](auto C) { return C == 0; }));
                Screen = Changed(Screen, Random);
            }
            // Viewing another screen starts both sides from zero again.
            Decoder.ClearCells();
            // Differences are taken against the shadow, so clearing only one side would mix the
            // old picture into the new one.
            Encoder.reset();
            QByteArray P =
                Mode ? Encoder.encode(Screen, *Mode, 0, 0) : Encoder.encode(Screen, 0, 0);
            // One packet is enough even for noise in XOR mode: about a quarter of the 2000 cells
            // need two words, some 2500 words in all, and 3073 fit.
            Decoder.DecodeScreenPacket(P);
            EXPECT_EQ(Visible(Decoder), Screen);
        }
    }
}

// Every cell a run of one (its value has both top bits set): two words a cell, more than one
// packet holds. Where the runs start one word in, the last header falls on the last word the
// agent counts and its value goes after the data.
TEST(PackScr, AgentSendsTheLargestXorChangeInTwoPackets)
{
    const struct
    {
        std::string Name;
        bool SingleWordFirst;
        // Bytes after the header, one word more than DataBytes when the last run's value lies
        // behind the counted data.
        std::size_t SentBytes;
    } Cases[] = {
        {"runs from the first word", false, SP_DataSize - 2},
        {"runs from the second word", true, SP_DataSize},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        ScreenImage Screen;
        // Neighbours differ in the lowest bit, so no run is longer than one cell. Over a zero
        // shadow each cell needs a header and a value, 4000 words against the 3073 that fit.
        for (std::size_t K = 0; K < Screen.size(); ++K)
            Screen[K] = std::uint16_t(0xC000 | (K % 2));
        // 0x0741 goes out as one word, which moves the headers to odd word indexes: the 1536th
        // falls on word 3071 and its value on 3072, the reply's last.
        if (Case.SingleWordFirst)
            Screen[0] = 0x0741;
        ScreenEncoder Encoder;
        TScreenDecoder Decoder;
        QByteArray First = Encoder.encode(Screen, ScreenPacketMode::Xor, 0, 0);
        CheckShape(First, ScreenPacketMode::Xor);
        // The count is 3072 words in both cases: 1536 whole runs, or one single word and 1536
        // headers with 1535 of their values.
        EXPECT_EQ(std::size_t(DataBytesOf(First)), SP_DataSize - 2);
        EXPECT_EQ(std::size_t(First.size()) - SP_HeaderSize, Case.SentBytes);
        EXPECT_EQ(Decoder.DecodeScreenPacket(First), TScreenDecode::Ok);
        // The picture is still incomplete, but both sides must agree on how much of it has
        // arrived, because the second packet builds on that.
        EXPECT_NE(Encoder.shadow(), Screen);
        EXPECT_EQ(Visible(Decoder), Encoder.shadow());
        QByteArray Second = Encoder.encode(Screen, ScreenPacketMode::Xor, 0, 0);
        CheckShape(Second, ScreenPacketMode::Xor);
        EXPECT_EQ(Decoder.DecodeScreenPacket(Second), TScreenDecode::Ok);
        EXPECT_EQ(Encoder.shadow(), Screen);
        EXPECT_EQ(Visible(Decoder), Screen);
    }
}

// Random characters fill the first 4000 nibbles; the attributes' short runs would put codes
// where the client no longer reads them.
TEST(PackScr, AgentKeepsLongPackedFramesWithinTheNibbleCount)
{
    std::mt19937 Random(17);
    ScreenImage Screen;
    // The attribute changes every three cells, which makes 667 short runs after the characters.
    for (std::size_t K = 0; K < Screen.size(); ++K)
        Screen[K] = std::uint16_t((K / 3 % 2 ? 0x1F00 : 0x0700) | Random() % 256);
    ScreenEncoder Encoder;
    QByteArray P = Encoder.encode(Screen, ScreenPacketMode::Packed, 0, 0);
    CheckShape(P, ScreenPacketMode::Packed);
    // The count is at the largest value the layout can hold. No code may start beyond it, so what
    // remains has to travel as operands of a code already begun.
    EXPECT_EQ(LayoutOf(P) & SP_ParamMask, SP_ParamMask);
    TScreenDecoder Decoder;
    EXPECT_EQ(Decoder.DecodeScreenPacket(P), TScreenDecode::Ok);
    EXPECT_EQ(Visible(Decoder), Screen);
}

TEST(PackScr, AgentPicksTheSmallestMode)
{
    std::mt19937 Random(3);
    ScreenImage Highlighted = BlankScreen();
    // 0x0720 ^ 0x1F20 is 0x1800 in every cell of the row, which one run header and its value can
    // carry.
    std::fill_n(Highlighted.begin() + SP_Columns, SP_Columns, 0x1F20);
    const struct
    {
        std::string Name;
        ScreenImage From, To;
        ScreenPacketMode Expected;
    } Cases[] = {
        {"a blank row highlighted", BlankScreen(), Highlighted, ScreenPacketMode::Xor},
        {"noise over noise", NoiseScreen(Random), NoiseScreen(Random), ScreenPacketMode::Raw},
        {"a text screen from zero", ScreenImage{}, TextScreen(Random), ScreenPacketMode::Packed},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        ScreenEncoder Encoder;
        // Brings the shadow to From; the packet itself is not needed.
        Encoder.encode(Case.From, ScreenPacketMode::Raw, 0, 0);
        qsizetype Smallest = SP_BufferSize;
        for (const auto Mode :
             {ScreenPacketMode::Raw, ScreenPacketMode::Xor, ScreenPacketMode::Packed}) {
            // A copy for each mode, so that encoding moves only the copy's shadow and all three
            // sizes are measured from the same start.
            ScreenEncoder Forced = Encoder;
            Smallest = std::min(Smallest, Forced.encode(Case.To, Mode, 0, 0).size());
        }
        const QByteArray P = Encoder.encode(Case.To, 0, 0);
        EXPECT_EQ(LayoutOf(P) & 0xC000, std::uint16_t(Case.Expected));
        EXPECT_EQ(P.size(), Smallest);
    }
}

// The agent's malformed packets stop the decoder where each says, leave the visible screen as it
// was, and the agent's next packet still brings the console to its screen.
TEST(PackScr, AgentsMalformedPacketsStopAtTheirBound)
{
    using lab::agents::ScreenPacketFault;
    const struct
    {
        ScreenPacketFault Fault;
        TScreenDecode Result;
    } Cases[] = {
        {ScreenPacketFault::RawStartPastCells, TScreenDecode::CellRange},
        {ScreenPacketFault::XorPastLastCell, TScreenDecode::CellRange},
        {ScreenPacketFault::XorWordPastReply, TScreenDecode::WordRange},
        {ScreenPacketFault::DanglingRunHeader, TScreenDecode::Truncated},
        {ScreenPacketFault::OutputPastBuffer, TScreenDecode::OutputRange},
        {ScreenPacketFault::StreamPastLimit, TScreenDecode::StreamRange},
        {ScreenPacketFault::TableIndex, TScreenDecode::TableRange},
    };
    std::mt19937 Random(41);
    for (const auto &Case : Cases) {
        SCOPED_TRACE(int(Case.Fault));
        ScreenEncoder Encoder;
        TScreenDecoder Decoder;
        const ScreenImage First = TextScreen(Random);
        QByteArray P = Encoder.encode(First, ScreenPacketMode::Packed, 0, 0);
        ASSERT_EQ(Decoder.DecodeScreenPacket(P), TScreenDecode::Ok);

        // Made by a static function, so the encoder's shadow still holds First. The next good
        // packet is a difference from that picture and works only if the decoder still shows it
        // too.
        QByteArray Bad = ScreenEncoder::malformed(Case.Fault, 0x0102, 0x4001);
        ASSERT_LE(Bad.size(), qsizetype(SP_BufferSize));
        const auto Header = ReadScreenPacket(std::span(
            reinterpret_cast<const std::uint8_t *>(Bad.constData()), std::size_t(Bad.size())));
        ASSERT_TRUE(Header);
        // The header is readable even though the data is not, so cursor and status can be taken
        // from a packet whose image fails.
        EXPECT_EQ(Header->CursorPos, 0x0102);
        EXPECT_EQ(Header->Status, 0x4001);
        EXPECT_EQ(Decoder.DecodeScreenPacket(Bad), Case.Result);
        // Only the visible cells are compared, since a run that stops at the last cell has already
        // written the ones before it.
        EXPECT_EQ(Visible(Decoder), First);

        // A packed frame failing half way has overwritten part of the packed output.
        const ScreenImage Next = Changed(First, Random);
        QByteArray Good = Encoder.encode(Next, ScreenPacketMode::Packed, 0, 0);
        EXPECT_EQ(Decoder.DecodeScreenPacket(Good), TScreenDecode::Ok);
        EXPECT_EQ(Visible(Decoder), Next);
    }
}

TEST(PackScr, NoImagePacketsChangeNothing)
{
    using lab::agents::NoImageForm;
    std::mt19937 Random(9);
    const TCells Prior = RandomCells(Random);
    const ScreenImage Screen = NoiseScreen(Random);
    const struct
    {
        std::string Name;
        QByteArray Packet;
    } Cases[] = {
        {"no layout", ScreenEncoder::noImage(0x0310, 0x0005, NoImageForm::NoLayout)},
        {"no data", ScreenEncoder::noImage(0x0310, 0x0005, NoImageForm::NoData)},
        {"unchanged screen",
         [&] {
             // The second call finds the shadow equal to the screen and returns a header without
             // an image.
             ScreenEncoder Encoder;
             Encoder.encode(Screen, 0x0310, 0x0005);
             return Encoder.encode(Screen, 0x0310, 0x0005);
         }()},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const auto Header = ReadScreenPacket(
            std::span(reinterpret_cast<const std::uint8_t *>(Case.Packet.constData()),
                      std::size_t(Case.Packet.size())));
        ASSERT_TRUE(Header);
        // A packet without an image still carries its cursor and status, in all three forms.
        EXPECT_FALSE(Header->HasImage());
        EXPECT_EQ(Header->CursorPos, 0x0310);
        EXPECT_EQ(Header->Status, 0x0005);
        TScreenDecoder Decoder;
        Seed(Decoder, Prior);
        // A copy, because the decoder takes a packet it can write to and the case is const.
        QByteArray P = Case.Packet;
        EXPECT_EQ(Decoder.DecodeScreenPacket(P), TScreenDecode::NoImage);
        EXPECT_EQ(Decoder.Cells(), Prior);
    }
}

} // namespace
