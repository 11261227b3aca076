// Screen packets come from the agent over the wire: whatever they hold, the decoder answers a
// result without touching memory outside its cells, its packed output and the bytes received,
// and what it does keeps to the modes' promises.
//
// An input is a script of packets, each: u8 flags, u16 length, that many packet bytes (cut to
// what is left). Flags bit 0 clears the cells first, as viewing another screen does. Every
// packet goes to one decoder, so that cells and packed output carry over from one to the next.
// A second decoder takes the same packets the way the console receives them, at the start of
// one reused reply buffer behind which earlier packets' bytes remain; it must end up exactly
// where the first one does, so that no byte past those received counts.
#include "rconsole/PackScr.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using namespace rconsole;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    TScreenDecoder decoder;
    TScreenDecoder replyDecoder;
    std::vector<std::uint8_t> reply(SP_BufferSize);

    std::size_t at = 0;
    while (at + 3 <= size) {
        const std::uint8_t flags = data[at];
        const std::size_t length = data[at + 1] | data[at + 2] << 8;
        at += 3;
        // A copy of its own, so that a read past the packet is a read past an allocation.
        std::vector<std::uint8_t> packet(data + at, data + at + std::min(length, size - at));
        at += packet.size();
        const std::vector<std::uint8_t> original = packet;

        if (flags & 1) {
            decoder.ClearCells();
            replyDecoder.ClearCells();
        }
        const TScreenDecoder::TCells before = decoder.Cells();
        const TScreenDecode result = decoder.DecodeScreenPacket(packet, packet.size());
        check(result <= TScreenDecode::TableRange);

        if (reply.size() < original.size())
            reply.resize(original.size());
        std::copy(original.begin(), original.end(), reply.begin());
        check(replyDecoder.DecodeScreenPacket(reply, original.size()) == result);
        check(replyDecoder.Cells() == decoder.Cells());
        check(replyDecoder.PackedOutput() == decoder.PackedOutput());
        check(std::equal(packet.begin(), packet.end(), reply.begin()));

        const auto header = ReadScreenPacket(original);
        if (!header) {
            check(result == TScreenDecode::Truncated && decoder.Cells() == before);
            continue;
        }
        if (!header->HasImage()) {
            check(result == TScreenDecode::NoImage && decoder.Cells() == before);
            continue;
        }
        switch (header->Mode()) {
        case TScreenMode::smNone:
            check(result == TScreenDecode::Ok && decoder.Cells() == before);
            break;
        case TScreenMode::smPacked:
            // The frame applies whole or not at all.
            if (result != TScreenDecode::Ok)
                check(decoder.Cells() == before);
            break;
        case TScreenMode::smRaw:
            if (result == TScreenDecode::Ok) {
                for (std::size_t b = 0; b < header->DataBytes; ++b) {
                    const std::uint16_t cell = decoder.Cells()[header->Param() + b / 2];
                    check(std::uint8_t(b % 2 ? cell >> 8 : cell) == original[SP_HeaderSize + b]);
                }
            }
            break;
        case TScreenMode::smXor: {
            check(packet[0] == std::uint8_t(header->DataBytes / 2) &&
                  packet[1] == std::uint8_t(header->DataBytes / 2 >> 8));
            std::vector<std::uint8_t> again = original;
            check(decoder.DecodeScreenPacket(again, again.size()) == result);
            check(decoder.Cells() == before);
            std::copy(original.begin(), original.end(), reply.begin());
            replyDecoder.DecodeScreenPacket(reply, original.size());
            check(replyDecoder.Cells() == decoder.Cells());
            break;
        }
        }
    }
    return 0;
}
