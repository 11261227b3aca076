#pragma once
// Screen packets of the remote-console agent, applied to the client's cell buffer. A packet is
// an 8-byte header (little-endian words DataBytes, Layout, CursorPos, Status) and DataBytes of
// data: raw cells, XOR run-length words, or a nibble-packed frame (UHighPck.h). A decoder object
// keeps the cells of the screen being viewed and the output of the packed frames, which later
// packed frames build on; it is used by one thread at a time (the console's main thread, inside
// its polling thread's hand-over).

#include <QtCore/QByteArray>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace rconsole {

constexpr std::size_t SP_HeaderSize = 8;
// The agent's reply buffer: the header and room for a whole cell buffer of data.
constexpr std::size_t SP_DataSize = 6146;
constexpr std::size_t SP_BufferSize = SP_HeaderSize + SP_DataSize;

// Cells are character | attribute << 8. The console shows the first 25 rows of 80 cells; raw
// and XOR packets may also write the cells behind them, which are never shown.
constexpr std::size_t SP_CellCount = 3073;
constexpr std::size_t SP_Columns = 80;
constexpr std::size_t SP_Rows = 25;
constexpr std::size_t SP_VisibleCells = SP_Columns * SP_Rows;

constexpr std::uint16_t SP_NoImage = 0xFFFF; // Layout of a packet without an image
constexpr std::uint16_t SP_NoCursor = 0xFFFF;
constexpr std::uint16_t SP_ParamMask = 0x0FFF;

// A packed frame: the 14-byte table, then the nibble stream.
constexpr std::size_t SP_PackTableSize = 14;
constexpr std::size_t SP_PackedOutputSize = 4097;
constexpr std::size_t SP_StreamLimit = 4097;

// Bits 15-14 of Layout.
enum class TScreenMode : std::uint8_t { smRaw = 0, smPacked = 1, smXor = 2, smNone = 3 };

// What applying a packet came to. Every failure stops at the first access outside a buffer or
// outside the packet's data; cells changed before it stay changed.
enum class TScreenDecode : std::uint8_t {
    Ok,
    NoImage,     // Layout 0xFFFF or DataBytes 0: nothing to apply
    Truncated,   // the packet needs bytes that were not received (header, data, a run's value)
    CellRange,   // a cell beyond the cell buffer (raw start or end, XOR target)
    WordRange,   // XOR data word beyond the reply buffer
    OutputRange, // packed output beyond its buffer
    StreamRange, // nibble stream beyond its 4097 bytes
    TableRange,  // repeat run with value nibble 14
};

struct ScreenPacket
{
    std::uint16_t DataBytes = 0;
    std::uint16_t Layout = SP_NoImage;
    std::uint16_t CursorPos = SP_NoCursor;
    std::uint16_t Status = 0;

    bool HasImage() const { return Layout != SP_NoImage && DataBytes != 0; }
    TScreenMode Mode() const { return TScreenMode(Layout >> 14); }
    std::uint16_t Param() const { return Layout & SP_ParamMask; }
};

// The header, or nothing when fewer than 8 bytes arrived.
std::optional<ScreenPacket> ReadScreenPacket(std::span<const std::uint8_t> Packet);

class TScreenDecoder
{
public:
    using TCells = std::array<std::uint16_t, SP_CellCount>;
    using TPackedOutput = std::array<std::uint8_t, SP_PackedOutputSize>;

    // Applies one packet to the cells. Reply holds the packet from its first byte, Received
    // says how many of its bytes the agent's reply filled: the receive buffer is reused from
    // reply to reply, and what lies past Received is left from earlier ones and never read.
    // Writes nothing outside the cells and the packed output. A XOR packet is left with its word
    // count in its DataBytes field, so it cannot be applied a second time from the same bytes. A
    // raw block running past the last cell is copied up to it and reported as CellRange.
    TScreenDecode DecodeScreenPacket(std::span<std::uint8_t> Reply, std::size_t Received);
    // A packet of which every byte arrived.
    TScreenDecode DecodeScreenPacket(QByteArray &Packet);

    // Every viewed screen starts from zero cells: XOR and packed packets are deltas against
    // them. The packed output is kept.
    void ClearCells() { FCells.fill(0); }

    const TCells &Cells() const { return FCells; }
    const TPackedOutput &PackedOutput() const { return FPackedOutput; }

private:
    TScreenDecode DecodeRaw(std::size_t First, std::size_t DataBytes,
                            std::span<const std::uint8_t> Data);
    TScreenDecode DecodeXor(std::size_t First, std::size_t Words,
                            std::span<const std::uint8_t> Data);
    TScreenDecode DecodePacked(std::uint16_t NibbleCount, std::span<const std::uint8_t> Data);

    TCells FCells{};
    TPackedOutput FPackedOutput{};
};

} // namespace rconsole
