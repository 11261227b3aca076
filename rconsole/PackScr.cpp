#include "rconsole/PackScr.h"

#include "rconsole/UHighPck.h"

#include <algorithm>

namespace rconsole {

namespace {

constexpr std::uint16_t RunHeader = 0xC000;
constexpr std::uint16_t RunLengthMask = 0x0FFF;
// XOR words are read from the reply buffer's data, which holds no more than these.
constexpr std::size_t MaxXorWords = SP_DataSize / 2;

std::uint16_t Word(std::span<const std::uint8_t> Bytes, std::size_t Offset)
{
    return std::uint16_t(Bytes[Offset] | Bytes[Offset + 1] << 8);
}

} // namespace

std::optional<ScreenPacket> ReadScreenPacket(std::span<const std::uint8_t> Packet)
{
    if (Packet.size() < SP_HeaderSize)
        return std::nullopt;
    ScreenPacket Header;
    Header.DataBytes = Word(Packet, 0);
    Header.Layout = Word(Packet, 2);
    Header.CursorPos = Word(Packet, 4);
    Header.Status = Word(Packet, 6);
    return Header;
}

TScreenDecode TScreenDecoder::DecodeScreenPacket(QByteArray &Packet)
{
    return DecodeScreenPacket(
        std::span(reinterpret_cast<std::uint8_t *>(Packet.data()), std::size_t(Packet.size())),
        std::size_t(Packet.size()));
}

TScreenDecode TScreenDecoder::DecodeScreenPacket(std::span<std::uint8_t> Reply,
                                                 std::size_t Received)
{
    const std::span<std::uint8_t> Packet = Reply.first(std::min(Received, Reply.size()));
    const std::optional<ScreenPacket> Header = ReadScreenPacket(Packet);
    if (!Header)
        return TScreenDecode::Truncated;
    if (!Header->HasImage())
        return TScreenDecode::NoImage;
    // DataBytes tells what the data is meant to hold, not how far it may be read: the agent
    // may send more than it counts there (a XOR run's last value, a packed stream as long as its
    // nibble count needs), and less than it counts when a reply is cut short.
    const std::span<const std::uint8_t> Data = Packet.subspan(SP_HeaderSize);
    switch (Header->Mode()) {
    case TScreenMode::smRaw:
        return DecodeRaw(Header->Param(), Header->DataBytes, Data);
    case TScreenMode::smXor: {
        const std::uint16_t Words = Header->DataBytes / 2;
        Packet[0] = std::uint8_t(Words);
        Packet[1] = std::uint8_t(Words >> 8);
        return DecodeXor(Header->Param(), Words, Data);
    }
    case TScreenMode::smPacked:
        return DecodePacked(Header->Param(), Data);
    case TScreenMode::smNone:
        break;
    }
    return TScreenDecode::Ok;
}

TScreenDecode TScreenDecoder::DecodeRaw(std::size_t First, std::size_t DataBytes,
                                        std::span<const std::uint8_t> Data)
{
    if (First >= SP_CellCount)
        return TScreenDecode::CellRange;
    const std::size_t Room = (SP_CellCount - First) * 2;
    const std::size_t Count = std::min({DataBytes, Data.size(), Room});
    // Byte by byte, as the cells lie in memory: an odd count leaves the last cell's attribute.
    for (std::size_t B = 0; B < Count; ++B) {
        std::uint16_t &Cell = FCells[First + B / 2];
        Cell = B % 2 == 0 ? std::uint16_t((Cell & 0xFF00) | Data[B])
                          : std::uint16_t((Cell & 0x00FF) | Data[B] << 8);
    }
    if (Count == DataBytes)
        return TScreenDecode::Ok;
    return Count == Room ? TScreenDecode::CellRange : TScreenDecode::Truncated;
}

TScreenDecode TScreenDecoder::DecodeXor(std::size_t First, std::size_t Words,
                                        std::span<const std::uint8_t> Data)
{
    auto Read = [&](std::size_t J, std::uint16_t &W) {
        if (J >= MaxXorWords)
            return TScreenDecode::WordRange;
        if (J * 2 + 2 > Data.size())
            return TScreenDecode::Truncated;
        W = Word(Data, J * 2);
        return TScreenDecode::Ok;
    };
    std::size_t Cell = First;
    for (std::size_t J = 0; J < Words; ++J) {
        std::uint16_t Value;
        if (const TScreenDecode R = Read(J, Value); R != TScreenDecode::Ok)
            return R;
        std::size_t Length = 1;
        if ((Value & RunHeader) == RunHeader) {
            Length = Value & RunLengthMask;
            // A header in the last word counted by DataBytes takes the word after them: agents
            // send the value there when the header is the last word their budget holds.
            if (const TScreenDecode R = Read(++J, Value); R != TScreenDecode::Ok)
                return R;
        }
        for (; Length > 0; --Length, ++Cell) {
            if (Cell >= SP_CellCount)
                return TScreenDecode::CellRange;
            FCells[Cell] ^= Value;
        }
    }
    return TScreenDecode::Ok;
}

TScreenDecode TScreenDecoder::DecodePacked(std::uint16_t NibbleCount,
                                           std::span<const std::uint8_t> Data)
{
    if (Data.size() < SP_PackTableSize)
        return TScreenDecode::Truncated;
    const TUnpacked Unpacked = UnpackNibbles(Data.subspan(SP_PackTableSize), FPackedOutput,
                                             Data.first<SP_PackTableSize>(), NibbleCount);
    if (Unpacked.Result != TScreenDecode::Ok)
        return Unpacked.Result;
    // The whole frame applies, also the bytes this packet did not write: the agent counts on
    // the output of earlier frames still being there.
    for (std::size_t K = 0; K < SP_VisibleCells; ++K)
        FCells[K] ^= std::uint16_t(FPackedOutput[K] | FPackedOutput[SP_VisibleCells + K] << 8);
    return TScreenDecode::Ok;
}

} // namespace rconsole
