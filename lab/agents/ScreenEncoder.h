#pragma once
// The remote-console agent's screen packets. For each client the agent keeps a shadow of what
// the client's cell buffer holds and sends every new picture of a console screen as the change
// against it: raw cells, XOR run-length words, or a nibble-packed frame, whichever is smallest
// unless a mode is asked for. Packets are laid out as the client decodes them (little-endian):
//
//    0  u16  DataBytes   bytes after the header; 0 carries no image
//    2  u16  Layout      0xFFFF no image; bits 15-14 the mode (00 raw, 10 XOR, 01 packed),
//                        bits 11-0 the first cell (raw, XOR) or the nibble count (packed)
//    4  u16  CursorPos   0xFFFF no cursor; low byte the column, high byte the row
//    6  u16  Status      the agent's status bits
//    8       data        raw: the cells; XOR: words, a word with both top bits set being a run
//                        header (length in bits 11-0) followed by its value; packed: a 14-byte
//                        table, then the nibble stream that unpacks to the 2000 character
//                        bytes and the 2000 attribute bytes of the change
//
// A XOR packet counts at most 3072 words in DataBytes, one short of the reply buffer, as the
// agent budgets them; a run whose header falls on the last word of that budget has its value in
// the word after the data, which the client reads from the reply.
//
// The client shows 25 rows of 80 cells; a packed frame carries exactly those, so wider screens
// do not fit the format. One thread at a time uses an encoder.

#include <QtCore/QByteArray>
#include <array>
#include <cstddef>
#include <cstdint>

namespace lab::agents {

constexpr std::size_t ScreenColumns = 80;
constexpr std::size_t ScreenRows = 25;
constexpr std::size_t ScreenCellCount = ScreenColumns * ScreenRows;
constexpr std::uint16_t ScreenNoImageLayout = 0xFFFF;
constexpr std::uint16_t ScreenNoCursor = 0xFFFF;
// The client's reply buffer holds no more than this after the header.
constexpr std::size_t ScreenMaxDataBytes = 6146;

// Cells are character | attribute << 8, row by row.
using ScreenImage = std::array<std::uint16_t, ScreenCellCount>;

enum class ScreenPacketMode : std::uint16_t { Raw = 0x0000, Packed = 0x4000, Xor = 0x8000 };

// The two ways of saying "no image": Layout 0xFFFF, or a packet of any layout without data.
enum class NoImageForm { NoLayout, NoData };

// Packets that break one bound of the client's decoder, for the console's failure tests. None
// changes a visible cell (a packed frame fails before it is applied), so the next packet of an
// encoder still brings the client to the screen.
enum class ScreenPacketFault {
    RawStartPastCells, // raw cells from cell 3073, past the client's buffer
    XorPastLastCell,   // a XOR run from cell 3071 over three cells
    XorWordPastReply,  // more XOR words than the reply buffer holds
    DanglingRunHeader, // a XOR run header in the last word, its value not sent after the data
    OutputPastBuffer,  // a packed frame unpacking to more than 4097 bytes
    StreamPastLimit,   // a packed frame whose last code reads past the stream's 4097 bytes
    TableIndex,        // a packed repeat run of value nibble 14
};

class ScreenEncoder
{
public:
    // The client has cleared its cells: after each (re)connection and change of viewed screen.
    void reset() { shadow_.fill(0); }

    // What the client's visible cells hold once it has applied every packet handed out.
    const ScreenImage &shadow() const { return shadow_; }

    // The smallest packet that brings the client to screen; a "no image" packet when it is
    // there already.
    QByteArray encode(const ScreenImage &screen, std::uint16_t cursorPos, std::uint16_t status);

    // A packet of the given mode, even when nothing changed. A XOR change too large for one
    // packet is sent in part (the shadow says how far); the next packet goes on from there.
    QByteArray encode(const ScreenImage &screen, ScreenPacketMode mode, std::uint16_t cursorPos,
                      std::uint16_t status);

    static QByteArray noImage(std::uint16_t cursorPos, std::uint16_t status,
                              NoImageForm form = NoImageForm::NoLayout);

    // Never larger than the client's reply buffer; the shadow is not involved.
    static QByteArray malformed(ScreenPacketFault fault, std::uint16_t cursorPos,
                                std::uint16_t status);

private:
    ScreenImage shadow_{};
};

} // namespace lab::agents
