#pragma once
// The nibble unpacker of packed screen frames. A stream of nibbles (high nibble of each byte
// first) holds codes: 0-12 write that table entry; 13 a literal run (count, then that many
// bytes of two nibbles each); 14 a repeat run (count, value nibble: a table entry 0-13, or 15
// and the byte in the next two nibbles); 15 one escaped byte in the next two nibbles. A count
// is one nibble n of 2 or more, or 0 and a byte, or 1 and three nibbles. Codes are read while
// fewer than the nibble count have been consumed; a code's operands may run past it. Any thread.

#include "rconsole/PackScr.h"

namespace rconsole {

struct TUnpacked
{
    std::uint16_t Written = 0;
    TScreenDecode Result = TScreenDecode::Ok;
};

// Writes what the stream says into Output from index 0 and stops at the first failure, leaving
// what was written before. Stream is every byte received from the stream's first one on, since
// the nibble count, not the packet's DataBytes, says how far it goes; it is read no further than
// its size and SP_StreamLimit.
TUnpacked UnpackNibbles(std::span<const std::uint8_t> Stream,
                        std::span<std::uint8_t, SP_PackedOutputSize> Output,
                        std::span<const std::uint8_t, SP_PackTableSize> Table,
                        std::uint16_t NibbleCount);

} // namespace rconsole
