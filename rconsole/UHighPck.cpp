/*
 * Unpacks a nibble stream into a byte buffer with an object made for one call, which holds the
 * read and write positions and the result. Run takes one code after another, and each code draws
 * its operands through the same nibble reader. A step that fails records the reason and returns
 * false, which passes up through the callers and ends the run.
 */
#include "rconsole/UHighPck.h"

namespace rconsole {

namespace {

// Code 13 has no constant: it is what remains in UnpackCode once the others are ruled out.
constexpr std::uint8_t LastSingleCode = 12;
constexpr std::uint8_t RepeatCode = 14;
constexpr std::uint8_t ByteFollows = 15;

class TUnpacker
{
public:
    TUnpacker(std::span<const std::uint8_t> Stream,
              std::span<std::uint8_t, SP_PackedOutputSize> Output,
              std::span<const std::uint8_t, SP_PackTableSize> Table)
        : FStream(Stream), FOutput(Output), FTable(Table)
    {
    }

    // The limit is tested between codes only. With a NibbleCount of 1, the nibbles F 4 1 still
    // write 0x41 and consume three; with 0, nothing is read and the result is Ok.
    TUnpacked Run(std::uint16_t NibbleCount)
    {
        while (FConsumed < NibbleCount && UnpackCode())
            ;
        return {std::uint16_t(FWritten), FResult};
    }

private:
    bool UnpackCode()
    {
        std::uint8_t Code;
        if (!ReadNibble(Code))
            return false;
        if (Code <= LastSingleCode)
            return Write(FTable[Code]);
        if (Code == ByteFollows) {
            std::uint8_t Byte;
            return ReadByte(Byte) && Write(Byte);
        }
        std::uint16_t Count;
        if (!ReadCount(Count))
            return false;
        return Code == RepeatCode ? Repeat(Count) : Literal(Count);
    }

    bool Literal(std::uint16_t Count)
    {
        for (std::uint16_t I = 0; I < Count; ++I) {
            std::uint8_t Byte;
            if (!ReadByte(Byte) || !Write(Byte))
                return false;
        }
        return true;
    }

    bool Repeat(std::uint16_t Count)
    {
        std::uint8_t Value;
        if (!ReadNibble(Value))
            return false;
        // The value is settled before the first write, so a bad one leaves the output as it was.
        std::uint8_t Byte;
        if (Value == ByteFollows) {
            if (!ReadByte(Byte))
                return false;
        } else if (Value < FTable.size()) {
            Byte = FTable[Value];
        } else {
            return Fail(TScreenDecode::TableRange);
        }
        for (std::uint16_t I = 0; I < Count; ++I)
            if (!Write(Byte))
                return false;
        return true;
    }

    bool ReadNibble(std::uint8_t &Nibble)
    {
        // Nibble 5 is the low half of byte 2. The fixed limit is tested before the received size,
        // so a position beyond both reports StreamRange.
        const std::size_t Pos = FConsumed / 2;
        if (Pos >= SP_StreamLimit)
            return Fail(TScreenDecode::StreamRange);
        if (Pos >= FStream.size())
            return Fail(TScreenDecode::Truncated);
        Nibble = (FConsumed % 2 == 0) ? FStream[Pos] >> 4 : FStream[Pos] & 0x0F;
        ++FConsumed;
        return true;
    }

    bool ReadByte(std::uint8_t &Byte)
    {
        std::uint8_t High, Low;
        if (!ReadNibble(High) || !ReadNibble(Low))
            return false;
        Byte = std::uint8_t(High << 4 | Low);
        return true;
    }

    bool ReadCount(std::uint16_t &Count)
    {
        std::uint8_t N;
        if (!ReadNibble(N))
            return false;
        // Nibble 7 means 7; 0 2 5 means 0x25, or 37; 1 1 2 C means 0x12C, or 300. A count of 1
        // needs the longer form 0 0 1, and the largest, 0xFFF, fits 16 bits.
        if (N >= 2) {
            Count = N;
            return true;
        }
        Count = 0;
        for (int Digits = N == 0 ? 2 : 3; Digits > 0; --Digits) {
            std::uint8_t Digit;
            if (!ReadNibble(Digit))
                return false;
            Count = std::uint16_t(Count << 4 | Digit);
        }
        return true;
    }

    bool Write(std::uint8_t Byte)
    {
        if (FWritten >= FOutput.size())
            return Fail(TScreenDecode::OutputRange);
        FOutput[FWritten++] = Byte;
        return true;
    }

    // Returns false so that callers can return it directly; as they all stop on false, the first
    // failure is the one kept.
    bool Fail(TScreenDecode Result)
    {
        FResult = Result;
        return false;
    }

    std::span<const std::uint8_t> FStream;
    std::span<std::uint8_t, SP_PackedOutputSize> FOutput;
    std::span<const std::uint8_t, SP_PackTableSize> FTable;
    std::size_t FConsumed = 0;
    std::size_t FWritten = 0;
    TScreenDecode FResult = TScreenDecode::Ok;
};

} // namespace

TUnpacked UnpackNibbles(std::span<const std::uint8_t> Stream,
                        std::span<std::uint8_t, SP_PackedOutputSize> Output,
                        std::span<const std::uint8_t, SP_PackTableSize> Table,
                        std::uint16_t NibbleCount)
{
    return TUnpacker(Stream, Output, Table).Run(NibbleCount);
}

} // namespace rconsole
